#include "app/LastSelection.h"

#include "platform/IniFile.h"

#include <QStringList>

namespace brontle {

namespace {
constexpr const char* kSection = "Selection";
}

TLastSelection ReadLastSelection(const QString& file) {
    TLastSelection selection;
    try {
        const IniDocument document = IniFile(file.toStdString()).Load();
        const QString nodes = QString::fromStdString(document.Get(kSection, "Nodes").value_or(""));
        for (const QString& part : nodes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.trimmed().toInt(&ok);
            if (ok)
                selection.nodeIds.push_back(id);
        }
        bool ok = false;
        const int item =
            QString::fromStdString(document.Get(kSection, "Item").value_or("")).toInt(&ok);
        if (ok)
            selection.itemId = item;
    } catch (const std::exception&) {
        return {};
    }
    return selection;
}

void WriteLastSelection(const QString& file, const TLastSelection& selection) {
    QStringList nodes;
    for (int id : selection.nodeIds)
        nodes << QString::number(id);
    try {
        IniFile ini(file.toStdString());
        IniDocument document = ini.Load();
        document.Set(kSection, "Nodes", nodes.join(QLatin1Char(',')).toStdString());
        document.Set(kSection, "Item", std::to_string(selection.itemId));
        ini.Save(document);
    } catch (const std::exception&) {
    }
}

} // namespace brontle
