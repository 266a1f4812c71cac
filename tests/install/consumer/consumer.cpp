/*
 * Writes a Prismel's properties to a bag, exiting 0 only if it has Click().
 */
#include <prismel.h>
#include <propertybag.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Prismel picker;
    MemoryPropertyBag bag;
    picker.writeProperties(bag);
    return picker.metaObject()->indexOfSignal("Click()") >= 0 ? 0 : 1;
}
