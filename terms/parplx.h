#pragma once
// "Parámetros Loterías" of the group, opened from the group account window, and its editor:
// the group's commissions, quotas and prizes lottery by lottery. Only the quotas can be
// changed, and only on an individual account.

#include "terms/lotteryparams.h"
#include "terms/lotteryparamseditor.h"

namespace terms {

class parplx final : public LotteryParamsList {
    Q_OBJECT
public:
    // `groupText`: the group account window's group box (code, " - ", name); `accountKindText`:
    // its account kind box ("CUENTA GLOBAL" or "CUENTA INDIVIDUAL").
    parplx(const QString& groupText, const QString& accountKindText, QWidget* parent = nullptr);
    void Form_Load();

protected:
    void runEditor() override;

private:
    QString groupText_;
    QString accountKindText_;
};

class parplx_e final : public LotteryParamsEditor {
    Q_OBJECT
public:
    parplx_e(const QString& accountKindText, LotteryParamsList* list);

protected:
    Openness openness() const override;
    QWidget* firstFocus() const override;

private:
    bool quotasOpen_;
};

} // namespace terms
