// <windows.h> defines MessageBox and the MB_ flags as macros; the window's
// own interaction layer must build and work after it, as the Windows build
// of the window includes both. The macros are spelt here as it spells them
// where there is no <windows.h> to include.
#ifdef _WIN32
#include <windows.h>
#else
#define MessageBox MessageBoxW
#define MB_OK 0x00000000L
#define MB_ICONSTOP 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_NOICON 0x00000000L
#endif

#include "ScriptedInteraction.h"
#include "ui/ErrorReport.h"
#include "ui/Interaction.h"

#include <QTest>

class TWindowsNamesTest final : public QObject {
    Q_OBJECT

private slots:
    void iconsReachTheInteraction() {
        TScriptedInteraction scripted;
        TInteraction& interaction = scripted;
        const TMessageIcon icons[] = {TMessageIcon::None, TMessageIcon::Stop,
                                      TMessageIcon::Question, TMessageIcon::Warning};
        for (const TMessageIcon icon : icons)
            interaction.ShowMessage(nullptr, QStringLiteral("text"), QStringLiteral("caption"),
                                    icon);
        QCOMPARE(scripted.Boxes.size(), std::size(icons));
        for (size_t i = 0; i < std::size(icons); ++i)
            QVERIFY(scripted.Boxes[i].Icon == icons[i]);

        // The default error report: the stop icon.
        ReportError(interaction, nullptr, QStringLiteral("Out of memory"));
        QCOMPARE(scripted.Boxes.back().Text, QStringLiteral("Out of memory."));
        QVERIFY(scripted.Boxes.back().Icon == TMessageIcon::Stop);
    }
};

QTEST_MAIN(TWindowsNamesTest)
#include "WindowsNamesTest.moc"
