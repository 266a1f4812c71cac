#include "artwork.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkor"));
    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QStringLiteral("2.0.13"));
    QApplication::setWindowIcon(artwork::programIcon());
    return startup::Run(startup::CommandLineWords());
}
