#include "ui/FileDialog.h"

#include "ui/Interaction.h"

#include <QDir>
#include <QWidget>

TFileDialog::TFileDialog(QWidget* owner, TInteraction& interaction, TKind kind, const QString& name,
                         const QString& filter, const QString& initialFileName)
    : QObject(owner), owner_(owner), interaction_(interaction), kind_(kind), filter_(filter),
      fileName_(initialFileName) {
    setObjectName(name);
}

void TFileDialog::SetFileName(const QString& path) {
    // Qt's dialogs answer with forward slashes on every system.
    fileName_ = QDir::toNativeSeparators(path);
}

bool TFileDialog::Execute() {
    return interaction_.RunFileDialog(owner_, *this);
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses and, with the
        // details hidden, shows the description before them unchanged.
        result << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}
