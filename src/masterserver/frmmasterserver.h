#pragma once

#include <QMainWindow>

#include <memory>

class MasterConsole;
class MasterService;
struct LogLine;

namespace Ui {
class FrmMasterServer;
}

// The master server's console window: the log with its banner, the command
// box with its history on the arrow keys, the start/stop button and the
// server count. It shows a service and its console and takes them over;
// closing it stops a running service first.
class FrmMasterServer final : public QMainWindow
{
    Q_OBJECT

public:
    FrmMasterServer(MasterService *service, MasterConsole *console, QWidget *parent = nullptr);
    ~FrmMasterServer() override;

    [[nodiscard]] MasterService &service() { return *m_service; }
    [[nodiscard]] MasterConsole &console() { return *m_console; }

    // AddVLHeader: the banner at the end of the log.
    void AddVLHeader();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpLook();
    void arrange();
    void executeTyped();
    void AppendLog(const LogLine &line);

    std::unique_ptr<Ui::FrmMasterServer> m_ui;
    MasterService *m_service;
    MasterConsole *m_console;
    bool m_closing = false;
    bool m_stopped = false;
};
