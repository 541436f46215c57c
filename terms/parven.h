#pragma once
// "Parámetros Loterías" of the agency selected in the agency tree, and its editor: the
// agency's commissions, quotas, prizes and approximation payment mode lottery by lottery.

#include "terms/lotteryparams.h"
#include "terms/lotteryparamseditor.h"

namespace terms {

class parven final : public LotteryParamsList {
    Q_OBJECT
public:
    explicit parven(QWidget* parent = nullptr);
    // Loads the agency the tree's selected node names.
    void Form_Load();

protected:
    void runEditor() override;
};

// Commissions, prizes and the payment mode open only on a global account; quotas always.
class parven_e final : public LotteryParamsEditor {
    Q_OBJECT
public:
    explicit parven_e(LotteryParamsList* list);

protected:
    Openness openness() const override;
    QWidget* firstFocus() const override;

private:
    int accountKind_;  // read once, as the editor opens
};

} // namespace terms
