#pragma once
// "Mensaje - Incluir": writes a new message of the group to its agencies. What was saved
// (and the text sent) is read by the message list, which then asks for its recipients.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace users {

class mensajes_e final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(mensajes_e)
public:
    explicit mensajes_e(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();

    // True once a message went to the server without the connection being lost.
    bool saved() const { return saved_; }
    // The text sent by the save.
    const QString& sentText() const { return sent_; }

    // The box takes at most this many characters, typed or pasted; a line break counts two.
    static constexpr int kMaxChars = 255;

    QPlainTextEdit* tx_texm;
    QPushButton *b_aceptar, *b_cancelar;

private:
    bool saved_ = false;
    QString sent_;
};

} // namespace users
