#pragma once

#include "launchcommand.h"
#include "vlsession.h"

#include <QDialog>
#include <QString>

#include <memory>

class QTreeWidgetItem;

namespace Ui {
class FrmGame;
}

namespace launch {
class GameLauncher;
}

// "Velkor - Game and Map Options": the map (one of the game's own levels or
// a usermap) and the game's options for the next start. In a session (the
// settings' OverallMode 1 or 2) the host's OK hands the chosen settings to
// the session window through settingsChosen() and closes. For a
// single-player game (OverallMode 3) the buttons read Back and Play, and
// Play starts the game at once; the window watches it while it stays open.
class FrmGame final : public QDialog
{
    Q_OBJECT

public:
    // settings: the session's (or the single-player game's) settings to
    // show; setup: the game port's folders, for the usermap list.
    FrmGame(const VLSession &settings, const launch::PortSetup &setup, QWidget *owner);
    ~FrmGame() override;

    // The "3D Realms" tree: the four episodes with their levels.
    void FillLevels();
    // The "Custom" tree: "All Custom Maps" with every usermap of the
    // usermap folder, and "Other location Maps".
    void FillCustomMaps();
    // Shows the settings and selects their map.
    void SetValues();
    // True when a level or usermap is chosen; otherwise says so.
    [[nodiscard]] bool ValidateForm();

    [[nodiscard]] const VLSession &settings() const { return m_settings; }
    [[nodiscard]] bool isSinglePlayer() const { return m_settings.OverallMode == 3; }
    // Single player: starts and watches the game.
    [[nodiscard]] launch::GameLauncher &launcher() { return *m_launcher; }

signals:
    // Session: OK with the settings chosen; the window closes after it.
    void settingsChosen(const VLSession &settings);

private:
    void mapTypeChanged(int index);
    void selectFirstRoot();
    void levelClicked(QTreeWidgetItem *item);
    void ok();
    void back();
    void storeValues();
    void play();
    void onInGameChanged(bool inGame);

    std::unique_ptr<Ui::FrmGame> m_ui;
    VLSession m_settings;
    launch::PortSetup m_setup;
    launch::GameLauncher *m_launcher = nullptr;
    // The window's three flags: a level has been chosen, the tree shows
    // usermaps, and the "Other location Maps" root (null until added).
    bool m_levelChosen = false;
    bool m_custom = false;
    QTreeWidgetItem *m_browseCustom = nullptr;
    bool m_filling = false;
};
