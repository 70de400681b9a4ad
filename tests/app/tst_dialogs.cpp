/*
 * Opens the About box and the help window through the main window's actions and checks what a user
 * would see: modality, texts, sizes and how the windows close. About blocks inside trigger(), so
 * its checks run from a timer callback queued beforehand. Help windows let trigger() return at
 * once and are then looked up among the main window's children. The tests of the help text build a
 * CHelp directly and read its table cell by cell; the last one compares those cells with the error
 * map of the Modbus transport.
 */
#include "About.h"
#include "AppTestSupport.h"
#include "Help.h"
#include "ModbusRTUComm.h"
#include "ScriptedPrompts.h"
#include "TovoSoftMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Looks only at the direct children of the root frame, so a table nested in another frame is not
// found. Gives null when there is none, which callers check before they use the result.
QTextTable *first_table(QTextDocument *document)
{
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

// Reads a cell by selecting from its first to its last cursor position. An empty cell gives an
// empty string, as in the Modbus column of the timeout row. Non-breaking spaces come back as they
// are, which is why expected texts go through with_nbsp.
QString cell_text(QTextTable *table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Non-breaking spaces written as '~' so that the table below stays readable. No text of the table
// wraps: each of its spaces is a non-breaking one.
QString with_nbsp(const char *text)
{
    // "Not~Exist" becomes the two words joined by U+00A0, so an ordinary space in the document
    // fails the comparison.
    return QString::fromLatin1(text).replace(QLatin1Char('~'), QChar(0x00A0));
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once for each of its rows, with init and cleanup around
// every run.
class TestDialogs : public CWindowFixture
{
    Q_OBJECT

private:
    // Triggers About and runs `inspect` on the box while it is open, then closes it with `button`.
    void run_about(QDialogButtonBox::StandardButton button, const std::function<void(CAbout *)> &inspect)
    {
        // The callback below uses this function's locals by reference, so it has to run before the
        // function returns. It does, because the box runs its event loop inside trigger().
        bool seen = false;
        // Queued before the action is triggered: the zero timer fires in the box's own event loop,
        // the only code that runs while trigger() waits.
        QTimer::singleShot(0, this, [&] {
            auto *about = qobject_cast<CAbout *>(QApplication::activeModalWidget());
            // If some other modal window came up, closing it lets trigger() return, so the test
            // fails on the flag below instead of hanging.
            if (!about) {
                if (QWidget *other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            seen = true;
            // A failed check inside inspect returns from that callback only, so the click below
            // still closes the box and ends its event loop.
            inspect(about);
            about->findChild<QDialogButtonBox *>()->button(button)->click();
        });
        action("actionAbout")->trigger();
        QVERIFY2(seen, "About did not come up as the active modal window");
    }

    // The licence line names the licence in the language of the moment and shows whole.
    static void verify_licence_line(CAbout *about, const QString &licence_name)
    {
        const auto *line = about->findChild<QLabel *>("label_licence");
        QVERIFY(line);
        QVERIFY2(line->text().contains(licence_name), qPrintable(line->text()));
        QVERIFY(line->isVisible());
        // heightForWidth gives the height the wrapped text needs at the label's present width. A
        // result above the label's own height would mean that lines are cut off.
        QVERIFY2(line->heightForWidth(line->width()) <= line->height(),
                 qPrintable(QStringLiteral("the licence line needs %1 pixels of height, has %2")
                                .arg(line->heightForWidth(line->width()))
                                .arg(line->height())));
    }

    // A closed help window stays a child of the main window until its deferred deletion has run,
    // so only the visible ones count as open.
    QList<CHelp *> open_help_windows() const
    {
        QList<CHelp *> open;
        for (CHelp *help : window->findChildren<CHelp *>()) {
            if (help->isVisible())
                open << help;
        }
        return open;
    }

private slots:
    void initTestCase() { init_app_resources(); }

    void init()
    {
        set_up(true);
        // The tests compare English texts unless they switch the language themselves.
        start(QStringLiteral("en_US"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { tear_down(); }

    void about_is_modal_and_shows_the_version_data()
    {
        // The button travels as int, which a test table can hold without declaring a metatype, and
        // the test casts it back.
        QTest::addColumn<int>("button");
        QTest::newRow("OK") << int(QDialogButtonBox::Ok);
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel);
    }

    void about_is_modal_and_shows_the_version()
    {
        QFETCH(int, button);
        // The second round shows that closing the first box left nothing behind that would disturb
        // another use.
        for (int use = 0; use < 2; ++use) {
            // The QPointer turns null when the box is destroyed. The checks after run_about
            // therefore show that the box is already freed when the action returns, with no
            // further event processing.
            QPointer<CAbout> shown;
            run_about(QDialogButtonBox::StandardButton(button), [&](CAbout *about) {
                shown = about;
                QCOMPARE(about->parentWidget(), window.get());
                QCOMPARE(about->windowTitle(), QStringLiteral("About"));
                QCOMPARE(about->windowModality(), Qt::ApplicationModal);
                QCOMPARE(about->size(), QSize(400, 300));
                QCOMPARE(about->findChild<QLabel *>("label")->text(), QStringLiteral("TovoSoft"));
                QCOMPARE(about->findChild<QLabel *>("label_2")->text(), QStringLiteral("V01.00.00.03"));
                QCOMPARE(about->findChild<QLabel *>("label_2")->geometry(), QRect(120, 140, 201, 21));
                QCOMPARE(about->findChild<QLabel *>("label")->font().family(), QStringLiteral("Arial"));
                QCOMPARE(about->findChild<QLabel *>("label")->font().pointSize(), 14);
                verify_licence_line(about, QStringLiteral("GNU General Public License, version 3 or any later version"));
                // The main window takes no input while the box is up.
                QVERIFY(QApplication::activeModalWidget() == about);
                QVERIFY(window->isVisible());
            });
            QVERIFY(shown.isNull());
            QVERIFY(window->findChildren<CAbout *>().isEmpty());
        }
    }

    void about_follows_the_language_of_the_moment()
    {
        // The answer has to be queued first, because the language switch shows its message box
        // inside trigger().
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSelectChinese")->trigger();
        run_about(QDialogButtonBox::Ok, [](CAbout *about) {
            QCOMPARE(about->windowTitle(), QString::fromUtf8("关于"));
            QCOMPARE(about->findChild<QLabel *>("label_2")->text(), QStringLiteral("V01.00.00.03"));
            verify_licence_line(about, QString::fromUtf8("GNU 通用公共许可证"));
        });
    }

    void help_windows_are_not_modal_and_pile_up()
    {
        action("actionHelp")->trigger();
        // The second trigger opens a window of its own instead of raising the first one again.
        action("actionHelp")->trigger();
        const QList<CHelp *> open = open_help_windows();
        QCOMPARE(open.size(), 2);
        QVERIFY(!QApplication::activeModalWidget());
        for (CHelp *help : open) {
            QCOMPARE(help->windowModality(), Qt::NonModal);
            QCOMPARE(help->windowTitle(), QStringLiteral("Help"));
            // The layout's size, or larger where the font needs more room for the table.
            QVERIFY(help->width() >= 629 && help->height() >= 386);
        }
        // The main window stays usable.
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSelectChinese")->trigger();
        QVERIFY(action("actionSelectChinese")->isChecked());

        // OK closes one window and frees it; the window's close button does the same for the other.
        QPointer<CHelp> first = open.at(0);
        QPointer<CHelp> second = open.at(1);
        first->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Closing only schedules the deletion. Sending the posted DeferredDelete events carries it
        // out now, so the QPointer can be checked without waiting for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());
        QVERIFY(second->isVisible());
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());
    }

    void help_cancel_closes_the_window()
    {
        action("actionHelp")->trigger();
        // value(0) gives null for an empty list, so a missing window fails the check below instead
        // of stopping the program on a bad index.
        QPointer<CHelp> help = open_help_windows().value(0);
        QVERIFY(help);
        help->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(help.isNull());
    }

    void help_document_layout()
    {
        // Lives on the stack although it has a parent: it is destroyed at the end of the test and
        // leaves the parent's child list, before cleanup takes the main window down.
        CHelp help(window.get());
        QTextDocument *document = help.findChild<QTextBrowser *>("textBrowser")->document();
        QVERIFY(help.findChild<QTextBrowser *>("textBrowser")->isReadOnly());

        const QTextBlock heading = document->firstBlock();
        QCOMPARE(heading.text(), QStringLiteral("Error code Mapping: "));
        // Taken from the first fragment of the heading. The lower bound accepts demi-bold as well
        // as bold.
        QVERIFY(heading.begin().fragment().charFormat().fontWeight() >= QFont::DemiBold);
        // A size step above the base font, not a point size.
        QCOMPARE(heading.begin().fragment().charFormat().intProperty(QTextFormat::FontSizeAdjustment), 1);

        QTextTable *table = first_table(document);
        QVERIFY(table);
        QCOMPARE(table->format().border(), 1.0);
        QCOMPARE(table->format().cellSpacing(), 0.0);
        QCOMPARE(table->format().cellPadding(), 3.0);
        QCOMPARE(table->columns(), 3);
        // One row of heads and ten rows of codes, the same rows 0 to 10 that help_table_rows_data
        // lists.
        QCOMPARE(table->rows(), 11);
        for (int column = 0; column < 3; ++column) {
            const QTextBlock head = table->cellAt(0, column).firstCursorPosition().block();
            QVERIFY(head.begin().fragment().charFormat().fontWeight() >= QFont::DemiBold);
        }

        // Every text in the window's own font: no family and no size of the document's own.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                // hasProperty tells a font set in the document from an inherited one, even where
                // both would name the same font.
                QVERIFY2(!format.hasProperty(QTextFormat::FontFamily), qPrintable(block.text()));
                QVERIFY2(!format.hasProperty(QTextFormat::FontPointSize), qPrintable(block.text()));
            }
        }
        // Fragments without a font of their own take the document's default font, so this ties
        // them to the window's font.
        QCOMPARE(document->defaultFont(), help.font());
    }

    void help_reads_whole_at_its_size_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("English") << false;
        QTest::newRow("Chinese") << true;
    }

    // At the size it opens with, the table shows every row without scrolling, and no text of a
    // cell is broken over two lines, also in Chinese, where a line may break between any two
    // characters. (The offscreen platform's font is large: the window grows to fit it.)
    void help_reads_whole_at_its_size()
    {
        QFETCH(bool, chinese);
        // The switch comes before the help window is built, so that the window is made with the
        // Chinese texts.
        if (chinese) {
            prompts->answer_next_box(QMessageBox::Ok);
            action("actionSelectChinese")->trigger();
        }
        CHelp help(window.get());
        help.show();
        // Scroll ranges and line counts are read from the finished layout, so the window has to be
        // on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        auto *browser = help.findChild<QTextBrowser *>("textBrowser");
        QVERIFY(help.width() >= 629 && help.height() >= 386);
        QTextTable *table = first_table(browser->document());
        QVERIFY(table);
        if (chinese)
            QCOMPARE(cell_text(table, 0, 2), QString::fromUtf8("错误信息"));
        // A scroll bar whose maximum is 0 has nothing to scroll to.
        QCOMPARE(browser->verticalScrollBar()->maximum(), 0);
        QCOMPARE(browser->horizontalScrollBar()->maximum(), 0);
        // Grown only as far as the table needs.
        const QSizeF document = browser->document()->size();
        // Spare room counts only if the window grew; at 629 a narrow table may leave more. For an
        // ideal width of 700, a viewport of 715 passes with 15 to spare and one of 725 fails with
        // 25.
        if (help.width() > 629)
            QVERIFY2(browser->viewport()->width() - browser->document()->idealWidth() < 20,
                     qPrintable(QStringLiteral("%1 for %2").arg(browser->viewport()->width()).arg(document.width())));
        if (help.height() > 386)
            QVERIFY2(browser->viewport()->height() - document.height() < 20,
                     qPrintable(QStringLiteral("%1 for %2").arg(browser->viewport()->height()).arg(document.height())));
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QTextBlock block = table->cellAt(row, column).firstCursorPosition().block();
                QVERIFY2(block.layout()->lineCount() == 1,
                         qPrintable(QStringLiteral("row %1, column %2: %3 lines")
                                        .arg(row)
                                        .arg(column)
                                        .arg(block.layout()->lineCount())));
            }
        }
    }

    void help_table_rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("generic");
        QTest::addColumn<QString>("modbus");
        QTest::addColumn<QString>("message");
        // The generic code doubles as the row's name in the test report, for example "254(0xFE)".
        // The codes hold no spaces, so only the message goes through with_nbsp.
        auto row = [](int row, const char *generic, const char *modbus, const char *message) {
            QTest::newRow(generic) << row << QString::fromLatin1(generic) << QString::fromLatin1(modbus)
                                   << with_nbsp(message);
        };
        // Written out because the helper above converts '~' only in the message, while all three
        // heads contain spaces.
        QTest::newRow("heads") << 0 << with_nbsp("Generic~Error~Code") << with_nbsp("Modbus~Error~Code")
                               << with_nbsp("Error~Message");
        row(1, "0", "0", "OK");
        row(2, "1", "2", "Not~Exist");
        row(3, "2", "0x24", "Transmission~Error");
        row(4, "3", "0x21", "Out~of~Range");
        row(5, "4", "0x22", "Security");
        row(6, "5", "0x23", "Operation~Not~Allowed~as~Improper~Status");
        row(7, "6", "1", "Unknown~Request");
        row(8, "7", "3", "Invalid~Request");
        row(9, "254(0xFE)", "", "Timeout");
        row(10, "255(0xFF)", "", "Unknown~Error");
    }

    void help_table_rows()
    {
        QFETCH(int, row);
        QFETCH(QString, generic);
        QFETCH(QString, modbus);
        QFETCH(QString, message);
        CHelp help(window.get());
        QTextTable *table = first_table(help.findChild<QTextBrowser *>("textBrowser")->document());
        QVERIFY(table);
        QCOMPARE(cell_text(table, row, 0), generic);
        QCOMPARE(cell_text(table, row, 1), modbus);
        QCOMPARE(cell_text(table, row, 2), message);
    }

    // The table tells users which drive refusal becomes which status: it must say what the
    // transport does, row for row, and leave none of its refusals out.
    void help_codes_are_the_transports()
    {
        CHelp help(window.get());
        QTextTable *table = first_table(help.findChild<QTextBrowser *>("textBrowser")->document());
        QVERIFY(table);
        // Maps a Modbus exception code to the generic status shown beside it.
        QMap<int, int> shown;
        for (int row = 1; row < table->rows(); ++row) {
            const QString modbus = cell_text(table, row, 1);
            // Success and the rows without a Modbus code are no refusals by the drive, so they
            // have no place in the comparison.
            if (modbus.isEmpty() || modbus == QStringLiteral("0"))
                continue;
            bool modbus_ok = false;
            bool generic_ok = false;
            // Base 0 takes the base from the prefix: "0x24" gives 36 and "2" gives 2. The generic
            // column is read as plain decimal; "254(0xFE)" would not parse, but its row has been
            // skipped above.
            const int exception = modbus.toInt(&modbus_ok, 0);
            const int status = cell_text(table, row, 0).toInt(&generic_ok);
            QVERIFY2(modbus_ok && generic_ok, qPrintable(QStringLiteral("row %1").arg(row)));
            shown.insert(exception, status);
        }
        // Comparing whole maps catches a missing row and a surplus one as well as a wrong status.
        // The row "Not Exist", for instance, requires the transport to map 2 to 1.
        QCOMPARE(shown, CModbusRTUComm::ERROR_MAP);
    }
};

// The class is defined in this .cpp, so the moc output is included below to supply the code that
// Q_OBJECT declares.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
