#include "ui/ErrorReport.h"

#include "ui/Application.h"
#include "ui/Interaction.h"

#include <exception>

void ReportError(TInteraction& interaction, QWidget* owner, const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    interaction.ShowMessage(owner, text, ApplicationTitle(), TMessageIcon::Stop);
}

void RunGuarded(TInteraction& interaction, QWidget* owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        // Messages of the text logic are in the system's 8-bit encoding.
        ReportError(interaction, owner, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ReportError(interaction, owner, QStringLiteral("Unknown error"));
    }
}
