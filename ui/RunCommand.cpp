// Run, Stop and the progress report: the search runs on the window's own
// thread, and the window answers the user only where these routines process
// pending events.
#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "core/ProgressPercent.h"
#include "core/SearchParams.h"
#include "engine/TextWalk.h"
#include "ui/Application.h"
#include "ui/BackgroundTask.h"
#include "ui/HitsWindow.h"
#include "ui/MainForm.h"
#include "ui/PaintPacer.h"
#include "ui/ProgramState.h"
#include "ui/StatusBar.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The box shows a prefix of ResultList, so a report only appends what was
// added since the last one. The box cannot prove by itself that it holds
// lines of the current run, so a run marks it stale until its first refill.
struct TBoxMirror {
    size_t Shown = 0;
    bool Current = false;
};
TBoxMirror BoxMirror;

// Paces the window's painting while a search runs; null outside a search.
TPaintPacer* Pacer = nullptr;

void RenewResultBox(QPlainTextEdit& box);

// Laying out lines in the box costs more than the rest of a report, so while
// a search runs the box takes the lines found since it last did only when
// something can see it: before it is painted (at most once a frame), and
// before any event that may look at it or act on it (input, timers, posted
// calls and events, a window shown or exposed) is delivered. Whoever looks
// finds every line found so far, as if the box had been renewed at every
// report.
class TResultBoxFeed final : public QObject {
public:
    explicit TResultBoxFeed(QPlainTextEdit& box) : Box(box) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TResultBoxFeed() override { QCoreApplication::instance()->removeEventFilter(this); }
    TResultBoxFeed(const TResultBoxFeed&) = delete;
    TResultBoxFeed& operator=(const TResultBoxFeed&) = delete;

    void Renew() { RenewResultBox(Box); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (MayLook(event->type()))
            Renew();
        return false;
    }

private:
    static bool MayLook(QEvent::Type type) {
        if (type >= QEvent::User)
            return true;
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::Close:
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::WindowActivate:
        case QEvent::FocusIn:
        case QEvent::Clipboard:
            return true;
        default:
            return false;
        }
    }

    QPlainTextEdit& Box;
};

// The feed of the running search; null outside a search.
TResultBoxFeed* Feed = nullptr;

void RenewResultBox(QPlainTextEdit& box) {
    QTextDocument& document = *box.document();
    // A read-only box needs no undo history, which would grow with every report.
    if (document.isUndoRedoEnabled())
        document.setUndoRedoEnabled(false);
    const size_t count = ResultList.size();
    if (!BoxMirror.Current || BoxMirror.Shown > count) {
        if (!document.isEmpty())
            box.clear();
        BoxMirror.Shown = 0;
        BoxMirror.Current = true;
    }
    // Clear List empties the box and nothing else touches it, so an empty
    // box shows nothing of ResultList any more.
    if (document.isEmpty())
        BoxMirror.Shown = 0;
    if (BoxMirror.Shown == count)
        return;

    QString batch;
    for (size_t i = BoxMirror.Shown; i < count; ++i) {
        if (i > BoxMirror.Shown)
            batch += QLatin1Char('\n');
        // Result lines are hexadecimal numbers, ASCII.
        batch += QString::fromLatin1(ResultList[i]);
    }
    // One insert at the end of the document, past the box's own cursor: the
    // view stays where the user left it, and only the new lines are laid out.
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (BoxMirror.Shown > 0)
        end.insertBlock();
    end.insertText(batch);
    end.endEditBlock();
    BoxMirror.Shown = count;
}

// Cut in the text, not in the bytes: in a double-byte ANSI code page the
// second byte of a letter may be that of "\".
QString FileNameOf(const std::string& path) {
    const QString text = BytesToText(path);
    qsizetype start = text.size();
    while (start > 0 && !QStringView(u"\\:/").contains(text[start - 1]))
        --start;
    return text.mid(start);
}

} // namespace

void SearchProgress(int32_t textIndex) {
    TForm1& form = *Form1;
    form.ProgressBar->setValue(textIndex);
    char line[64];
    std::snprintf(line, sizeof line, "[%d%%] %.8X/%.8X - %d ptrs",
                  static_cast<int>(ProgressPercent(textIndex, SearchData.TextBlockSize)),
                  static_cast<unsigned>(textIndex), static_cast<unsigned>(SearchData.TextBlockSize),
                  static_cast<int>(ResultList.size()));
    form.StatusBar->SetPanelText(0, QString::fromLatin1(line));
    if (Feed == nullptr || Pacer == nullptr || Pacer->FrameDue())
        RenewResultBox(*form.PtrList);
    if (Pacer)
        Pacer->BeforeEvents();
    ProcessMessages();
}

void TForm1::ARunExecute() {
    // Set for the whole command, loading included: a close asked for at any
    // point where events run waits for the command, and for the report of
    // its failure, if any (see Guarded).
    const bool wasRunning = Running;
    Running = true;
    struct TCommandEnd {
        TForm1& Form;
        bool WasRunning;
        ~TCommandEnd() { Form.Running = WasRunning; }
    } runEnd{*this, wasRunning};

    StatusBar->SetPanelText(1, QStringLiteral("Loading..."));
    ProcessMessages();
    ResultList.clear();
    StopRequested = false;
    BoxMirror.Current = false;
    ReadSearchParams();
    CheckSearchable(SearchData);

    const std::string path = ValList->Rows().Value("File");
    const std::string tablePath = ValList->Rows().Value(TableFileKey);
    TLoadedBlocks blocks;
    try {
        blocks = LoadBlocks(path, SearchData);
    } catch (const EFileOpenError& error) {
        ShowWarning(BytesToText(error.what()), QStringLiteral("ERROR"));
        return;
    }

    auto hits = std::make_shared<THitRun>();
    THitCollector collector(*hits);
    {
        AStop->setEnabled(true);
        ARun->setEnabled(false);
        AGuessEncoding->setEnabled(false);
        AFindText->setEnabled(false);
        exportRows_ = ValList->Rows();
        EnableExports(false);
        // Also when the search throws: the window must not stay without Run.
        struct TSearchEnd {
            TForm1& Form;
            ~TSearchEnd() {
                Form.AStop->setEnabled(false);
                Form.ARun->setEnabled(true);
                Form.AGuessEncoding->setEnabled(true);
                Form.AFindText->setEnabled(true);
                Form.EnableExports(true);
                // The buffers go with this command; the record must not keep their addresses.
                SearchData.TextBlock = nullptr;
                SearchData.PtrBlock = nullptr;
                SearchData.FileBytes = nullptr;
            }
        } searchEnd{*this};

        PointAtBlocks(SearchData, blocks);
        ProgressBar->setMinimum(0);
        // A bar of range 0 to 0 shows an endless busy animation instead of a
        // position; an empty text block gets the empty bar of range 0 to 1.
        ProgressBar->setMaximum(std::max(SearchData.TextBlockSize, 1));
        StatusBar->SetPanelText(2, FileNameOf(path));
        StatusBar->SetPanelText(1, QStringLiteral("Searching..."));
        ProcessMessages();

        {
            TPaintPacer pacer;
            TResultBoxFeed feed(*PtrList);
            TPaintPacer* const outerPacer = Pacer;
            TResultBoxFeed* const outerFeed = Feed;
            Pacer = &pacer;
            Feed = &feed;
            struct TPacerEnd {
                TPaintPacer* OuterPacer;
                TResultBoxFeed* OuterFeed;
                ~TPacerEnd() {
                    Pacer = OuterPacer;
                    Feed = OuterFeed;
                }
            } pacerEnd{outerPacer, outerFeed};
            TRunControl run;
            const TShrinkWatch shrinkWatch(blocks.Ptr, run);
            SearchPointersInRun(ResultList, SearchData, std::string(), SearchProgress, run,
                                &collector);
            // A run that the file's shrinking ended shows as stopped.
            if (run.End() == TRunEnd::Stopped || run.End() == TRunEnd::FileShrunk)
                StopRequested = true;
        }
        RenewResultBox(*PtrList);
    }
    const bool truncated = blocks.Ptr.Truncated();
    hits->Keep(std::move(blocks.Text), SearchData, tablePath);
    KeepHits(std::move(hits));
    blocks = TLoadedBlocks();

    StatusBar->SetPanelText(1,
                            StopRequested ? QStringLiteral("Stopped.") : QStringLiteral("Done!"));
    ProcessMessages();
    if (truncated)
        throw ELoadError(kFileTruncatedText);
}

void TForm1::AStopExecute() {
    StopRequested = true;
    if (exportTask_)
        exportTask_->Stop();
}
