#pragma once

#include <QString>
#include <functional>

class QWidget;
class TInteraction;

// The default error report: a modal box owned by `owner` with the
// application's title as caption, `message` with a full stop added when it
// has none, and the stop icon.
void ReportError(TInteraction& interaction, QWidget* owner, const QString& message);

// Runs `handler` and turns any exception it lets out into the default error
// report, so that none reaches the Qt event loop. Every action handler and
// grid event handler of the window runs through here.
void RunGuarded(TInteraction& interaction, QWidget* owner, const std::function<void()>& handler);
