#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class FrmChooseMode;
}

// "Velkor - Gaming Mode": page 1 chooses a single-player game or a
// multiplayer session, page 2 the game port of a single-player game, which
// then goes on in the game options. The port list marks each port as set up
// ("O - ") or not ("Ø - ") as it was when the window opened; OK checks the
// settings again.
class FrmChooseMode final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmChooseMode(QWidget *owner);
    ~FrmChooseMode() override;

    // Shows the port page with the default port selected. true: its first
    // button goes back to page 1 ("Back"); false: it closes the window
    // ("Close").
    void SetSingle(bool Mode);
    // Page 1 with its header.
    void showModePage();

    // How Multiplayer opens the hosting options (the session windows plug
    // in here; they sit above this window). Until then it does nothing.
    static void setHostingOptionsOpener(std::function<void(QWidget *owner)> opener);

private:
    void backOrClose();
    void ok();

    std::unique_ptr<Ui::FrmChooseMode> m_ui;
    bool m_closeMode = false;
};

// The mode chooser owned by owner, opened or raised, on page 1.
FrmChooseMode *ShowChooseMode(QWidget *owner);
