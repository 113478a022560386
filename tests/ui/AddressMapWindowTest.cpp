// Address map rows after the twelfth in the real window on the offscreen
// platform: a configuration with them is loaded, Run is clicked, and the
// result box holds what vorlix-search prints for the same file.
#include "CliCompare.h"
#include "ui/Application.h"
#include "ui/Interaction.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A LoROM image behind a $200 copier header: "ABCDEFG" ends bank $07 at
// file offset $401F8 ($07:FFF8) and "HI" starts bank $08 at $40200
// ($08:8000). At $1000 3-byte pointers to both, at $1018 the 3-byte file
// offsets that a search without a map finds.
QByteArray LoRomImage() {
    QByteArray image(0x40300, '\xEE');
    image.replace(0, 0x200, QByteArray(0x200, '\0'));
    image.replace(0x401F8, 11, QByteArray("ABCDEFG\0HI\0", 11));
    image.replace(0x1000, 6, QByteArray("\xF8\xFF\x07\x00\x80\x08", 6));
    image.replace(0x1018, 6, QByteArray("\xF8\x01\x04\x00\x02\x04", 6));
    return image;
}

QStringList TwelveRows(const QString& file) {
    return {"File=" + file,     "TextBlockOffset=$401F8",
            "TextBlockSize=10", "TextMultiply=1",
            "StopData=00",      "PtrBlockOffset=$1000",
            "PtrBlockSize=$26", "PtrSize=3",
            "PtrReference=0",   "PtrStep=3",
            "PtrInterval=0",    "Motorola=False"};
}

} // namespace

class TAddressMapWindowTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString image_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        image_ = dir_.filePath("lorom.smc");
        WriteBytes(image_, LoRomImage());
    }

    // Loaded through Load configuration, run from the tool bar: the window
    // lists what vorlix-search lists for the same file.
    void runMatchesTheCommandLine_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("twelve rows: file offsets")
            << QStringList() << QStringList{"00001018", "0000101B"};
        QTest::newRow("other extra rows change nothing")
            << QStringList{"Note=LoROM", "Map=LoROM"} << QStringList{"00001018", "0000101B"};
        QTest::newRow("LoROM with a copier header")
            << QStringList{"AddressMap=LoROM", "FileHeader=$200"}
            << QStringList{"00001000", "00001003"};
        QTest::newRow("keys in any case, after other rows")
            << QStringList{"Note=x", "fileheader=512", "ADDRESSMAP=lorom"}
            << QStringList{"00001000", "00001003"};
        QTest::newRow("HiROM finds neither") << QStringList{"AddressMap=HiROM"} << QStringList();
    }
    void runMatchesTheCommandLine() {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, lines);
        TWindowFixture window;
        window.Form->show();
        const QString config =
            window.LoadRows(dir_.filePath("map.cfg"), TwelveRows(image_) + extra);
        QCOMPARE(window.Form->ValList->Rows().Count(), 12 + int(extra.size()));
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(window.BoxLines(), lines);
        QCOMPARE(CliLines(config), lines);
    }

    // The configurations the build writes beside the banked samples, at
    // full size, loaded in a window started in another folder: their File
    // row names the image beside them, and the window lists what
    // vorlix-search lists, a pointer for every string.
    void generatedSamplesMatchTheCommandLine_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("lines");
        QTest::newRow("SNES LoROM") << "sample-lorom.cfg" << 3186;
        QTest::newRow("Game Boy") << "sample-gb.cfg" << 782;
        QTest::newRow("NES-like") << "sample-nes.cfg" << 811;
    }
    void generatedSamplesMatchTheCommandLine() {
        QFETCH(QString, config);
        QFETCH(int, lines);
        const QString path = SampleFile(config);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
        TWindowFixture window;
        window.Form->show();
        window.LoadConfig(path);
        window.ClickRun();
        QDir::setCurrent(started);
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(int(window.BoxLines().size()), lines);
        QCOMPARE(window.BoxLines(), CliLines(path));
    }

    // A bad map or pointer form value, typed into its row after the twelfth, is refused
    // through the error report before the file is opened: a File row that
    // names no file gets no "Cannot open file!" warning.
    void badValueTypedIsRefusedBeforeTheFileIsOpened_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("AddressMap=LoRam")
            << QStringList{"AddressMap=LoROM"} << 13 << "LoRam"
            << "AddressMap must be Linear, LoROM, HiROM, ExLoROM, ExHiROM, GameBoy or Banked, not "
               "\"LoRam\".";
        QTest::newRow("BankSize=0")
            << QStringList{"AddressMap=Banked", "BankSize=$4000"} << 14 << "0"
            << "BankSize must be 1 to $10000, not \"0\".";
        QTest::newRow("negative FileHeader")
            << QStringList{"Note=x", "FileHeader=$200"} << 14 << "-16"
            << "FileHeader must be 0 or more, not \"-16\".";
        QTest::newRow("PtrForm=Splt")
            << QStringList{"PtrForm=Table"} << 13 << "Splt"
            << "PtrForm must be Table, Split, ImmediatePair, Operand, HiLo or Relative, not "
               "\"Splt\".";
        QTest::newRow("PtrShift=9") << QStringList{"AddressMap=LoROM", "PtrShift=1"} << 14 << "9"
                                    << "PtrShift must be 0 to 3, not \"9\".";
        QTest::newRow("MinRun=0")
            << QStringList{"MinRun=4"} << 13 << "0"
            << "MinRun must be a number from 1 to 2147483647 (the shortest run of pointers whose "
               "hits are kept), not \"0\".";
        QTest::newRow("HiLo with PtrSize 3")
            << QStringList{"PtrForm=Table"} << 13 << "HiLo"
            << "PtrForm HiLo needs PtrSize 4 (a MIPS address), not 3.";
    }
    void badValueTypedIsRefusedBeforeTheFileIsOpened() {
        QFETCH(QStringList, extra);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QStringList rows = TwelveRows(dir_.filePath("missing.smc")) + extra;
        TWindowFixture window;
        window.Form->show();
        window.LoadRows(dir_.filePath("bad.cfg"), rows);
        window.TypeValue(row, typed);
        window.ClickRun();
        QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
        const TScriptedInteraction::TBox& shown = window.Interaction.Boxes[0];
        QCOMPARE(shown.Caption, ApplicationTitle());
        QCOMPARE(shown.Icon, TMessageIcon::Stop);
        QCOMPARE(shown.Text, text);
        QCOMPARE(window.Panel(1), QString("Loading..."));
        QVERIFY(window.Form->ARun->isEnabled() && !window.Form->AStop->isEnabled());
        QVERIFY(window.BoxLines().isEmpty());
    }
};

QTEST_MAIN(TAddressMapWindowTest)
#include "AddressMapWindowTest.moc"
