#pragma once

#include <QString>
#include <QStringList>
#include <QVariantHash>

class QWidget;

// Controls from other components, created by class identifier at run time
// through their plugins, so that the program links none of them. A plugin
// of "Kit.Control" lives in a folder named "kit": in "plugins" beside the
// program, beside the program itself, in the installed program's private
// plugin folder, or in one of Qt's plugin folders.
namespace controlloader {

struct Created
{
    QWidget *control = nullptr;
    // Why there is no control, for the user.
    QString problem;
};

// The folders searched for a class identifier's plugin, in order.
[[nodiscard]] QStringList searchFolders(const QString &classId);

// A new control with its stored properties read, owned by parent; or the
// reason there is none.
[[nodiscard]] Created create(const QString &classId, QWidget *parent,
                             const QVariantHash &storedProperties = {});

} // namespace controlloader
