// The baseline of the start-up and memory benchmarks: a minimal Qt Widgets
// program that shows one empty window. Not a benchmark of its own.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.show();
    return QApplication::exec();
}
