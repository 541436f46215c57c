#pragma once
// The per-user settings store: text values addressed by application, section and key,
// kept as one INI file per application in the user's configuration folder (or in the
// folder named by PLEXA_SETTINGS_DIR).

#include <QString>

namespace settings {

QString folder();
QString get(const QString& app, const QString& section, const QString& key,
            const QString& defaultValue = QString());
// Returns false when the value could not be written.
bool set(const QString& app, const QString& section, const QString& key, const QString& value);
bool contains(const QString& app, const QString& section, const QString& key);

// Deployment settings: values the vendor fixes for an installation (discovery hosts,
// relays, download hosts, web address, the bootstrap login's password), read from one file,
// the first of:
//   - PLEXA_SETTINGS_DIR set: that folder's plexa-deploy.ini (the demo and the tests name
//     their installation), whether or not it exists;
//   - an installed program: the installation's file (installationDeploymentFile), when it
//     exists;
//   - the user's own plexa-deploy.ini in folder().
// No file's value lowers a security check: the readers refuse such values aloud.
QString deployment(const QString& key, const QString& defaultValue = QString());
// Writes a value into the user's own file (folder()), never into the installation's.
bool setDeployment(const QString& key, const QString& value);
// The installation's deployment file of a program that runs from `programFolder`:
// /etc/plexa/plexa-deploy.ini for <root>/usr/bin (<root>/etc/…), <prefix>/etc/plexa/… for
// another <prefix>/bin, as the install rules put it; empty for a program that is not
// installed (run from its build folder).
QString installationDeploymentFile(const QString& programFolder);

} // namespace settings
