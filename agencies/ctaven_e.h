#pragma once
// The agency editor: inserts a new agency of the group (formMode 1) or changes the agency
// selected in the agency tree (any other formMode), saving the whole record with one
// `actven` call and closing whatever the answer.

#include "core/editor.h"

#include <QVariant>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace agencies {

class ctaven_e : public core::EditorDialog {
    Q_OBJECT
public:
    explicit ctaven_e(QWidget* parent = nullptr);

    // Fills the boxes for formMode: defaults for a new agency, else the tree's selected one.
    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();
    // The sale-mode rule: "POSTPAGO" opens the credit limit, anything else shuts it.
    void tx_tipcre_Click();

    QLineEdit *tx_codigo, *tx_nombre, *tx_dirven, *tx_telven;
    QComboBox *tx_staven, *tx_plxven, *tx_pagven;
    QLineEdit *tx_comtpl, *tx_comter, *tx_comzod, *tx_comtrz;
    QLineEdit *tx_cuptpl, *tx_cupter, *tx_cupzod, *tx_cuptrz;
    QLineEdit *tx_pretpl, *tx_pretpx, *tx_preter, *tx_pretrx, *tx_pretpz, *tx_pretrz;
    QComboBox* tx_tipcre;
    QLineEdit *tx_limcre, *tx_bcoven, *tx_bctven;
    QPushButton *b_aceptar, *b_cancelar;

private:
    void buildLayout();
    void installRules();
    void fillFromTree();

    // A stored status the status box cannot show (none of its three texts): kept as stored
    // while the box is left empty, so saving an untouched agency never changes its status.
    QVariant unshownStatus_;
};

} // namespace agencies
