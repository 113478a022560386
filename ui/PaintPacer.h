#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <vector>

// A search reports progress for every string start, thousands of times a
// second, and lets pending events run after each report. Painting the window
// at every one of them costs far more than the search itself, and no screen
// shows more than one frame in a display period. While a pacer lives, the
// widgets still take every change at once; only the update requests that
// would paint them sooner than one frame after the last paint are held back,
// and sent with the first pass of events after the frame has passed. Input,
// timers and modal dialogs are not held.
class TPaintPacer final : public QObject {
public:
    explicit TPaintPacer(int frameMs = 16);
    ~TPaintPacer() override;
    TPaintPacer(const TPaintPacer&) = delete;
    TPaintPacer& operator=(const TPaintPacer&) = delete;

    // Whether the next pass of events will be open for painting.
    bool FrameDue() const;
    // Call before every pass of pending events; opens the pass for painting
    // when a frame has passed and sends what was held.
    void BeforeEvents();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Release();

    int frameMs_;
    bool open_ = true;
    QElapsedTimer sinceOpen_;
    std::vector<QPointer<QObject>> held_;
};
