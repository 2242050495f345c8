#pragma once

#include "operators/OperatorServices.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class LoginWindow;
}

namespace quorvel {

// What the login asks of the main window, which lives above this library.
struct LoginHost
{
    std::function<bool()> MainWindowLoaded;
    // Creates and shows the main window; called only when it is not loaded.
    std::function<void()> loadMainWindow;
    // Writes the text of the status bar's panel 0.
    std::function<void(const QString& text)> SetOperatorPanel;
};

// "Quorvel网吧计时": the program's first window, and later the dialog of "&D重新登陆".
// Creating it (or, deferred, loadOperatorLists) reloads the operator lists from the operator
// file, seeding the default accounts when the file holds no operator; each showing allows
// three attempts. Whenever it closes without a login while the main window is not loaded,
// the program ends.
class LoginWindow final : public QDialog
{
    Q_OBJECT

public:
    // When the window reads the operator file: as it is created, or when loadOperatorLists()
    // is called. The program shows its first login window while the file's key is derived.
    enum class ListLoading { AtCreation, Deferred };

    LoginWindow(OperatorServices services, LoginHost host, QWidget* parent = nullptr,
                ListLoading loading = ListLoading::AtCreation);
    ~LoginWindow() override;

    // Reads the operator lists into the window; only the first call does anything. A
    // deferred window calls it itself at a login attempt that comes first. When it fails as
    // created() describes, the window hides.
    void loadOperatorLists();

    // False when the operator file's directory could not be made, or when the file holds no
    // operator and the default accounts could not be stored in it: the operator has been
    // told and the window must not be shown. The program is ending, except when a seeding
    // fails while the main window is loaded: the operator logged in then stays. A deferred
    // window counts as created until its lists fail to load.
    [[nodiscard]] bool created() const { return created_; }

public slots:
    // The cancel button, Escape and the title bar's close box all come here.
    void reject() override;

private:
    [[nodiscard]] bool prepareOperatorLists();
    void onLoginClicked();
    void clearPassword();

    OperatorServices services_;
    LoginHost host_;
    std::unique_ptr<Ui::LoginWindow> ui_;
    quint8 LoginFailureCount = 0;
    bool created_ = false;
    bool listsLoaded_ = false;
};

} // namespace quorvel
