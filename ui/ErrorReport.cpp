/*
 * Shows a failed command's message through the window's interaction: RunGuarded catches what a
 * handler throws and hands its text to ReportError.
 */
#include "ui/ErrorReport.h"

#include "ui/Application.h"
#include "ui/Interaction.h"
#include "ui/TextBytes.h"

#include <exception>

void ReportError(TInteraction& interaction, QWidget* owner, const QString& message) {
    // "Disk full" becomes "Disk full.", while a message that ends in a full stop stays as it is.
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    interaction.ShowMessage(owner, text, ApplicationTitle(), TMessageIcon::Stop);
}

void RunGuarded(TInteraction& interaction, QWidget* owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        // The messages hold paths as they were given, in the bytes of a row.
        ReportError(interaction, owner, BytesToText(error.what()));
    } catch (...) {
        ReportError(interaction, owner, QStringLiteral("Unknown error"));
    }
}
