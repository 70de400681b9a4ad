#include "SimWindowFixture.h"

#include "TrendCsv.h"
#include "trend/TrendView.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSemaphore>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>
#include <vector>

// The trend in the real window against the virtual drive: pinning from the table's context menu,
// live recording, the read-out under the cursor, zoom and pause, a trip's capture and what can be
// done with it, and the settings.
class TestTrendView : public CSimWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { init_app_resources(); }
    // Shown, so that the chart has a size and the mouse reaches it.
    void init()
    {
        set_up_sim();
        window->resize(1200, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { tear_down_sim(); }

    void pinned_parameter_recorded_while_another_menu_is_shown();
    void pinned_choice_read_out_by_name();
    void trip_capture_listed_opened_exported_and_deleted();
    void zoom_pauses_and_reset_returns_to_live();
    void dock_leaves_the_table_its_rows();
    void silence_is_a_gap_and_reconnect_keeps_the_recording();
    void backup_is_a_gap_and_the_trip_is_timed_when_read();
    void second_trip_within_the_after_window_gets_its_own_capture();
    void capture_files_of_two_writers_and_of_earlier_sessions();

private:
    CTrendRecorder *recorder() const { return window->findChild<CTrendRecorder *>(); }
    // The lines of a CSV file after its '#' lines: the header first.
    static QStringList csv_rows(const QString &path);
    // The wall-clock time of a row, in milliseconds since the epoch.
    static qint64 row_wall_ms(const QStringList &cells);
    // Whether the newest sample holds a reading of the output frequency.
    bool output_read() const;
    // Exports the live recording through the file prompt and returns its rows, header first.
    QStringList export_live();
    CTrendView *trend() const { return window->findChild<CTrendView *>(); }
    // Opens the table's context menu on `row` with a real context-menu event and triggers its entry.
    QString pin_row(int row);
    // The trend's settings dialog, filled in and accepted as a user does.
    void set_trip_windows(int pre, int post);
    QXYSeries *series_named(const QString &name) const;
    // The points the chart shows for the series, none while it has no such series.
    QList<QPointF> points_of(const QString &name) const
    {
        const QXYSeries *s = series_named(name);
        return s ? s->points() : QList<QPointF>();
    }
};

QStringList TestTrendView::csv_rows(const QString &path)
{
    QFile csv(path);
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QStringList rows;
    for (const QString &line : QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#')))
            rows << line;
    return rows;
}

qint64 TestTrendView::row_wall_ms(const QStringList &cells)
{
    return QDateTime::fromString(cells.at(1), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

bool TestTrendView::output_read() const
{
    const CTrendBuffer &b = recorder()->buffer();
    return !b.empty() && b.newest().value(1) == 50.0;
}

QStringList TestTrendView::export_live()
{
    const QString path = work->path(QStringLiteral("live.csv"));
    prompts->answer_next_file(path);
    trend()->findChild<QAction *>(QStringLiteral("actionTrendExportCsv"))->trigger();
    return csv_rows(path);
}

QString TestTrendView::pin_row(int row)
{
    QString entry;
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        auto *toggle = menu->findChild<QAction *>(QStringLiteral("actionToggleTrend"));
        entry = toggle->text();
        toggle->trigger();
        menu->close();
    });
    QWidget *cells = table()->viewport();
    const QPoint at = table()->visualItemRect(table()->item(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, cells->mapToGlobal(at));
    QApplication::sendEvent(cells, &event);
    return entry;
}

void TestTrendView::set_trip_windows(int pre, int post)
{
    bool accepted = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("TrendSettings"))
            return;
        dialog->findChild<QSpinBox *>(QStringLiteral("sbTrendPreTrip"))->setValue(pre);
        dialog->findChild<QSpinBox *>(QStringLiteral("sbTrendPostTrip"))->setValue(post);
        QTest::keyClick(dialog->findChild<QSpinBox *>(QStringLiteral("sbTrendPostTrip")), Qt::Key_Return);
        accepted = true;
    });
    trend()->findChild<QAction *>(QStringLiteral("actionTrendSettings"))->trigger();
    QVERIFY(accepted);
    QSettings stored(CTovoSoftMainWindow::TREND_SETTINGS_FILE, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("trend/pre_trip_seconds")).toInt(), pre);
    QCOMPARE(stored.value(QStringLiteral("trend/post_trip_seconds")).toInt(), post);
}

QXYSeries *TestTrendView::series_named(const QString &name) const
{
    for (QAbstractSeries *s : trend()->chart_view()->chart()->series())
        if (s->name() == name)
            return qobject_cast<QXYSeries *>(s);
    return nullptr;
}

void TestTrendView::pinned_parameter_recorded_while_another_menu_is_shown()
{
    CDrive *drive = prepare();
    QVERIFY(!child<QDockWidget>("dockTrend")->isVisibleTo(window.get()));
    show_menu(drive, 1);
    QCOMPARE(pin_row(3), QStringLiteral("Add to trend"));
    // Pinning shows the trend.
    QTRY_VERIFY(child<QDockWidget>("dockTrend")->isVisibleTo(window.get()));

    sim->set_register(1, (2 << 8) | 3, 77);
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    connect_window();
    show_menu(drive, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!points_of(QStringLiteral("F1.03 Start setting 3")).isEmpty()
                                 && points_of(QStringLiteral("F1.03 Start setting 3")).last().y() == 77.0,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(!points_of(QStringLiteral("Output frequency [Hz]")).isEmpty()
                                 && points_of(QStringLiteral("Output frequency [Hz]")).last().y() == 50.0,
                             20000);
    // The pinned register is polled while menu F0 is shown.
    const std::size_t seen = sim->requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto log = sim->requests();
            return std::any_of(log.begin() + long(seen), log.end(),
                               [](const CVirtualDrive::Request &r) { return r.reg == ((2 << 8) | 3); });
        }(),
        20000);

    // The read-out names every series with its value at the cursor.
    CTrendChartView *view = trend()->chart_view();
    QTest::mouseMove(view->viewport(), view->viewport()->rect().center());
    QTest::mouseMove(view->viewport(), view->viewport()->rect().center() + QPoint(1, 0));
    const QString read_out = trend()->findChild<QLabel *>(QStringLiteral("lbTrendValue"))->text();
    QVERIFY2(read_out.contains(QStringLiteral("DC bus voltage [V]: 540")), qPrintable(read_out));

    // Unpinned: the register leaves the poll list of the menu shown.
    show_menu(drive, 1);
    QCOMPARE(pin_row(3), QStringLiteral("Remove from trend"));
    show_menu(drive, 0);
    // A whole pass of the new list, from one status word to the next, without the register; the
    // list handed over may still finish its pass, so the second such pass is looked at.
    sim->clear_requests();
    const auto status_reads = [&] {
        const auto log = sim->requests();
        return std::count_if(log.begin(), log.end(), [](const CVirtualDrive::Request &r) { return r.reg == CVirtualDrive::STATUS_WORD; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(status_reads() >= 3, 20000);
    const auto log = sim->requests();
    std::vector<std::size_t> words;
    for (std::size_t k = 0; k < log.size(); ++k)
        if (log[k].reg == CVirtualDrive::STATUS_WORD)
            words.push_back(k);
    QVERIFY(std::none_of(log.begin() + long(words[1]), log.begin() + long(words[2]),
                         [](const CVirtualDrive::Request &r) { return r.reg == ((2 << 8) | 3); }));
}

// A named value reads by its name under the cursor; the exported file keeps the number.
void TestTrendView::pinned_choice_read_out_by_name()
{
    CDrive *drive = prepare();
    show_menu(drive, 0);
    QCOMPARE(pin_row(drive_db::SOURCE), QStringLiteral("Add to trend"));
    sim->set_register(1, drive_db::SOURCE | (1 << 8), 2);
    connect_window();
    const QString name = QStringLiteral("F0.12 Frequency source");
    QTRY_VERIFY_WITH_TIMEOUT(!points_of(name).isEmpty() && points_of(name).last().y() == 2.0, 20000);

    // At the newest end of the time axis, where the pinned register has surely been read.
    CTrendChartView *view = trend()->chart_view();
    const QRectF plot = view->chart()->plotArea();
    const QPoint newest = view->mapFromScene(QPointF(plot.right() - 1, plot.center().y()));
    QTest::mouseMove(view->viewport(), newest - QPoint(1, 0));
    QTest::mouseMove(view->viewport(), newest);
    const QString read_out = trend()->findChild<QLabel *>(QStringLiteral("lbTrendValue"))->text();
    QVERIFY2(read_out.contains(name + QStringLiteral(": 2: AI1")), qPrintable(read_out));
    // Series without named values keep their numbers.
    QVERIFY2(read_out.contains(QStringLiteral("DC bus voltage [V]: 540")), qPrintable(read_out));

    const QStringList rows = export_live();
    QVERIFY(rows.size() >= 2);
    const int column = int(CTrendCsv::split(rows.first()).indexOf(name));
    QVERIFY2(column > 0, qPrintable(rows.first()));
    int readings = 0;
    for (const QString &row : rows.mid(1)) {
        const QString cell = CTrendCsv::split(row).at(column);
        QVERIFY2(cell.isEmpty() || cell == QStringLiteral("2"), qPrintable(row));
        readings += cell.isEmpty() ? 0 : 1;
    }
    QVERIFY(readings > 0);
}

void TestTrendView::trip_capture_listed_opened_exported_and_deleted()
{
    CDrive *drive = prepare();
    child<QDockWidget>("dockTrend")->show();
    set_trip_windows(2, 1);
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    connect_window();
    show_menu(drive, 0);
    QListWidget *list = trend()->capture_list();
    QTRY_VERIFY_WITH_TIMEOUT(points_of(QStringLiteral("Output frequency [Hz]")).size() > 10, 20000);

    sim->set_fault(2);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 30000);
    QVERIFY2(list->item(0)->text().contains(QStringLiteral("2: OC1 OC on Acc")), qPrintable(list->item(0)->text()));
    QVERIFY(list->item(0)->text().contains(drive->text()));
    const QString file = list->item(0)->toolTip();
    QVERIFY2(QFileInfo(file).absolutePath() == QDir::current().absoluteFilePath(QStringLiteral("captures")), qPrintable(file));
    QVERIFY(QFile::exists(file));

    // Opened: the chart shows the capture with its trip line at 0 s.
    list->setCurrentRow(0);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureOpen")), Qt::LeftButton);
    QVERIFY(trend()->shown_capture().has_value());
    QXYSeries *trip = series_named(QStringLiteral("Trip"));
    QVERIFY(trip && trip->count() == 2);
    QCOMPARE(trip->points().front().x(), 0.0);
    // Every series of the capture in a colour of its own.
    QSet<QRgb> colours;
    const QList<QAbstractSeries *> all = trend()->chart_view()->chart()->series();
    QSet<QString> names;
    for (QAbstractSeries *series : all)
        if (auto *xy = qobject_cast<QXYSeries *>(series); xy && series != trip && !names.contains(series->name())) {
            names.insert(series->name());
            colours.insert((qobject_cast<QScatterSeries *>(xy) ? xy->color() : xy->pen().color()).rgb());
        }
    QVERIFY2(names.size() > 5, qPrintable(QStringList(names.values()).join(QStringLiteral(", "))));
    QCOMPARE(colours.size(), names.size());

    // Exported through the file prompt.
    const QString exported = work->path(QStringLiteral("exported.csv"));
    prompts->answer_next_file(exported);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureExport")), Qt::LeftButton);
    const QStringList lines = csv_rows(exported);
    QVERIFY2(lines.front().contains(QStringLiteral("\"Output frequency [Hz]\"")) && lines.front().endsWith(QStringLiteral(",trip")),
             qPrintable(lines.front()));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(",1$"))).size(), 1);
    QVERIFY(lines.size() > 10);

    const QString png = work->path(QStringLiteral("chart.png"));
    prompts->answer_next_file(png);
    trend()->findChild<QAction *>(QStringLiteral("actionTrendExportPng"))->trigger();
    const QImage picture(png);
    QVERIFY(!picture.isNull());
    // The picture names the drive and its span; the chart keeps its own title.
    QVERIFY2(picture.text(QStringLiteral("Title")).contains(drive->text())
                 && picture.text(QStringLiteral("Title")).contains(QStringLiteral(" to ")),
             qPrintable(picture.text(QStringLiteral("Title"))));
    QVERIFY(!trend()->chart_view()->chart()->title().contains(QStringLiteral(" to ")));
    // A write cut short (a full disk) leaves the earlier picture as it was, and says so.
    const QByteArray whole = work->read(QStringLiteral("chart.png"));
    prompts->answer_next_file(png);
    prompts->answer_next_box(QMessageBox::Ok);
    {
        const CFileSizeLimit limit(200);
        trend()->findChild<QAction *>(QStringLiteral("actionTrendExportPng"))->trigger();
    }
    QCOMPARE(prompts->boxes.last().icon, QMessageBox::Critical);
    QVERIFY(!prompts->boxes.last().details.isEmpty());
    QCOMPARE(work->read(QStringLiteral("chart.png")), whole);

    // By hand, while the drive stays tripped: one more entry, whose line is not called a trip.
    trend()->findChild<QAction *>(QStringLiteral("actionTrendFreeze"))->trigger();
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(1)->text().contains(QStringLiteral("Manual freeze")));
    list->setCurrentRow(1);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureOpen")), Qt::LeftButton);
    QVERIFY(series_named(QStringLiteral("Manual freeze")));
    QVERIFY(!series_named(QStringLiteral("Trip")));
    const QString manual_file = list->item(1)->toolTip();

    // Deleted after the question, the shown one: the list entry and the file go, the view goes live.
    prompts->answer_next_box(QMessageBox::Yes);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureDelete")), Qt::LeftButton);
    QCOMPARE(list->count(), 1);
    QVERIFY(!QFile::exists(manual_file));
    QVERIFY(QFile::exists(file));
    QVERIFY(!trend()->shown_capture().has_value());
}

void TestTrendView::zoom_pauses_and_reset_returns_to_live()
{
    CDrive *drive = prepare();
    child<QDockWidget>("dockTrend")->show();
    connect_window();
    show_menu(drive, 0);
    QXYSeries *output = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((output = series_named(QStringLiteral("Output voltage [V]"))) && output->count() > 5, 20000);
    CTrendChartView *view = trend()->chart_view();
    auto *axis = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Horizontal).front());
    const double live_span = axis->max() - axis->min();
    QCOMPARE(live_span, CTrendView::LIVE_SPAN_SECONDS);

    QWheelEvent wheel(QPointF(view->viewport()->rect().center()), QPointF(view->viewport()->mapToGlobal(view->viewport()->rect().center())),
                      QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QVERIFY(trend()->paused());
    QVERIFY(axis->max() - axis->min() < live_span * 0.7);
    const int held = output->count();
    const double held_max = axis->max();
    // Paused: new samples do not move the view.
    const std::size_t frames = sim->requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(sim->requests().size() > frames + 40, 20000);
    QCOMPARE(axis->max(), held_max);
    QVERIFY(output->count() <= held);

    // A dragged span zooms into it.
    const QRect plot = view->mapFromScene(view->chart()->plotArea()).boundingRect();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, plot.center() - QPoint(plot.width() / 4, 0));
    // A drag carries the held button, which QTest::mouseMove does not send.
    const QPoint to = plot.center();
    QMouseEvent drag(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drag);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, plot.center());
    QVERIFY(axis->max() - axis->min() < live_span * 0.7 * 0.5);

    trend()->findChild<QAction *>(QStringLiteral("actionTrendResetZoom"))->trigger();
    QVERIFY(!trend()->paused());
    QCOMPARE(axis->max() - axis->min(), live_span);

    // Live, the read-out follows the newest sample while the mouse is off the chart, and holds
    // the time under the mouse while it is over it.
    auto *read_out = trend()->findChild<QLabel *>(QStringLiteral("lbTrendValue"));
    const QString newest = read_out->text();
    QTRY_VERIFY_WITH_TIMEOUT(!read_out->text().isEmpty() && read_out->text() != newest, 20000);
    QMouseEvent hover(QEvent::MouseMove, plot.center(), view->viewport()->mapToGlobal(plot.center()), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &hover);
    const QString under_mouse = read_out->text();
    QTRY_VERIFY_WITH_TIMEOUT(sim->requests().size() > frames + 200, 20000);
    QCOMPARE(read_out->text(), under_mouse);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    QTRY_VERIFY_WITH_TIMEOUT(read_out->text() != under_mouse, 20000);
}

void TestTrendView::dock_leaves_the_table_its_rows()
{
    // Room for the table's rows and the dock, not for the dock at close to half the window.
    window->resize(1091, 900);
    CDrive *drive = prepare();
    connect_window();
    show_menu(drive, 0);
    QVERIFY(table()->rowCount() > 10);
    action("actionShowTrend")->trigger();
    QTRY_VERIFY(child<QDockWidget>("dockTrend")->isVisible());
    // Laid out: the dock has its height and the chart its room.
    QTRY_VERIFY(trend()->chart_view()->height() > 100);
    const int last_seen = table()->rowAt(table()->viewport()->height() - 1);
    QVERIFY2(last_seen == -1 || last_seen >= CTovoSoftMainWindow::TABLE_ROWS_KEPT - 1,
             qPrintable(QStringLiteral("%1 rows seen").arg(last_seen + 1)));
}

void TestTrendView::silence_is_a_gap_and_reconnect_keeps_the_recording()
{
    prepare();
    child<QDockWidget>("dockTrend")->show();
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    connect_window();
    QTRY_VERIFY_WITH_TIMEOUT(output_read(), 20000);

    // The first frame the silent drive leaves unanswered: every answer the window has came before it.
    const auto first_unanswered = std::make_shared<std::atomic<qint64>>(0);
    prompts->answer_next_box(QMessageBox::Ok);
    sim->set_silent(true);
    sim->set_request_observer([first_unanswered](const CVirtualDrive::Request &) {
        qint64 none = 0;
        first_unanswered->compare_exchange_strong(none, QDateTime::currentMSecsSinceEpoch());
    });
    // The link is lost after its timeouts and the box comes; the user disconnects.
    QTRY_VERIFY_WITH_TIMEOUT(!prompts->boxes.isEmpty(), 30000);
    QCOMPARE(prompts->boxes.last().title, QStringLiteral("Communication Error"));
    QVERIFY(window->is_connected());
    action("actionConnect")->trigger();
    QVERIFY(!window->is_connected());
    sim->set_request_observer(nullptr);
    sim->set_silent(false);

    const qint64 reconnected = QDateTime::currentMSecsSinceEpoch();
    connect_window();
    QTRY_VERIFY_WITH_TIMEOUT(output_read(), 20000);

    const QStringList rows = export_live();
    QVERIFY(rows.size() > 2);
    const QStringList header = CTrendCsv::split(rows.front());
    const int output = int(header.indexOf(QStringLiteral("Output frequency [Hz]")));
    const int gap = int(header.indexOf(QStringLiteral("gap")));
    QVERIFY(output >= 2 && gap == header.size() - 1);
    int before = 0, silence = 0, gaps = 0, after = 0;
    qint64 previous = 0;
    double previous_time = -1;
    for (int k = 1; k < rows.size(); ++k) {
        const QStringList cells = CTrendCsv::split(rows.at(k));
        const qint64 wall = row_wall_ms(cells);
        QVERIFY(cells.at(0).toDouble() >= previous_time);
        previous_time = cells.at(0).toDouble();
        if (wall < *first_unanswered && cells.at(output) == QStringLiteral("50.00"))
            ++before;
        if (previous > *first_unanswered + 2 && wall < reconnected) {
            ++silence;
            gaps += cells.at(gap) == QStringLiteral("1");
            for (int c = 2; c < gap; ++c)
                QVERIFY2(cells.at(c).isEmpty(), qPrintable(QStringLiteral("%1 after the drive fell silent").arg(rows.at(k))));
        }
        if (wall > reconnected && cells.at(output) == QStringLiteral("50.00"))
            ++after;
        previous = wall;
    }
    // The samples before the loss are still there after the reconnect.
    QVERIFY2(before > 0 && after > 0, qPrintable(QStringLiteral("%1 before, %2 after").arg(before).arg(after)));
    QVERIFY2(silence > 0 && gaps > 0, qPrintable(QStringLiteral("%1 rows in the silence, %2 gaps").arg(silence).arg(gaps)));

    // The chart breaks the line at the gap: one piece before the loss, one after.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            trend()->redraw_live();
            int drawn = 0;
            for (QXYSeries *piece : trend()->line_pieces(QStringLiteral("Output frequency [Hz]")))
                drawn += piece->count() > 0;
            return drawn >= 2;
        }(),
        20000);
}

void TestTrendView::backup_is_a_gap_and_the_trip_is_timed_when_read()
{
    attach(1);
    // Long enough for the reads the drive holds back below.
    configure_port(sim->port_name(), 2.0);
    child<QDockWidget>("dockTrend")->show();
    set_trip_windows(30, 1);
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    connect_window();
    QTRY_VERIFY_WITH_TIMEOUT(output_read(), 20000);

    // The drive trips at the backup's first read of F1.00 (a register the window never polls),
    // and holds back that read and the next ones each until the window has taken a sample while
    // it waited. The first status read after it is the poll's again.
    constexpr int HELD_READS = 3;
    constexpr int FIRST_HELD = 2 << 8;
    // Shared with the drive's line thread, which may still look at it after a failed check.
    struct Seen
    {
        std::atomic<int> held{0};
        std::atomic<bool> waiting{false};
        // When the held read began to wait: only a sample taken after it counts, not one whose
        // tick came before and was handled late on a busy machine.
        std::atomic<qint64> waiting_since{0};
        QSemaphore sampled;
        std::atomic<qint64> backup_first{0}, poll_again{0}, fault_read{0}, after_fault_read{0};
        // When the samples that let the held reads go on were taken; touched by the window's
        // thread only, and read once the backup is over.
        std::vector<qint64> releases;
    };
    const auto seen = std::make_shared<Seen>();
    auto &[held, waiting, waiting_since, sampled, backup_first, poll_again, fault_read, after_fault_read, releases] = *seen;
    QObject context;
    const CTrendRecorder *samples = recorder();
    connect(recorder(), &CTrendRecorder::sampled, &context, [seen, samples] {
        const qint64 newest = samples->buffer().newest().wall_ms;
        if (seen->waiting && newest > seen->waiting_since + 2 && seen->waiting.exchange(false)) {
            seen->releases.push_back(newest);
            seen->sampled.release();
        }
    });
    CVirtualDrive *drive = sim.get();
    sim->set_request_observer([seen, drive](const CVirtualDrive::Request &q) {
        auto &[held, waiting, waiting_since, sampled, backup_first, poll_again, fault_read, after_fault_read, releases] = *seen;
        Q_UNUSED(releases);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (q.reg == FIRST_HELD && !backup_first) {
            backup_first = now;
            drive->set_reference(3000);
            drive->set_fault(4);
        }
        if (!backup_first)
            return;
        if (fault_read && !after_fault_read)
            after_fault_read = now;
        // The status list is read as one run that covers the fault code.
        if (q.function == 3 && q.reg <= CVirtualDrive::FAULT_CODE && CVirtualDrive::FAULT_CODE < q.reg + q.value
            && !fault_read)
            fault_read = now;
        if (q.reg < 0x100 && !poll_again)
            poll_again = now;
        if (q.reg < FIRST_HELD || poll_again || held >= HELD_READS)
            return;
        ++held;
        waiting_since = QDateTime::currentMSecsSinceEpoch();
        waiting = true;
        sampled.tryAcquire(1, 20000);
    });
    prompts->answer_next_file(work->path(QStringLiteral("drive.par")));
    prompts->answer_next_box(QMessageBox::Ok);
    action("actionSaveParamsToFile")->trigger();
    QCOMPARE(held.load(), HELD_READS);
    QTRY_COMPARE_WITH_TIMEOUT(trend()->capture_list()->count(), 1, 30000);
    sim->set_request_observer(nullptr);

    const CFaultCapture &capture = recorder()->captures().all().front();
    QCOMPARE(capture.fault_code, 4);
    // The trip is the moment the fault was read: after the request, before the next one.
    QVERIFY2(capture.trip_wall_ms >= fault_read - 1 && capture.trip_wall_ms <= after_fault_read + 1,
             qPrintable(QStringLiteral("trip at %1, read between %2 and %3")
                            .arg(capture.trip_wall_ms).arg(fault_read.load()).arg(after_fault_read.load())));

    const QStringList rows = csv_rows(capture.file);
    const QStringList header = CTrendCsv::split(rows.front());
    const int output = int(header.indexOf(QStringLiteral("Output frequency [Hz]")));
    const int gap = int(header.indexOf(QStringLiteral("gap")));
    QVERIFY(output >= 2 && gap > output);
    QCOMPARE(int(releases.size()), HELD_READS);
    int before = 0, during = 0;
    qint64 previous = 0;
    for (int k = 1; k < rows.size(); ++k) {
        const QStringList cells = CTrendCsv::split(rows.at(k));
        const qint64 wall = row_wall_ms(cells);
        if (wall < backup_first && cells.at(output) == QStringLiteral("50.00"))
            ++before;
        // Taken while the backup held the line. The first may still show an answer of the poll
        // that came after the sample before it.
        if (std::find(releases.begin() + 1, releases.end(), wall) != releases.end())
            during += cells.at(gap) == QStringLiteral("1");
        // Up to the poll's first status read; it may read the modifiers first, a moment in which
        // a sample is empty but no longer a gap.
        if (previous > backup_first + 2 && wall < poll_again - 1) {
            for (int c = 2; c < gap; ++c)
                QVERIFY2(cells.at(c).isEmpty(), qPrintable(QStringLiteral("%1 during the backup").arg(rows.at(k))));
        }
        previous = wall;
    }
    QVERIFY(before > 0);
    QVERIFY2(during == HELD_READS - 1, qPrintable(QStringLiteral("%1 gap rows during the backup (from %2 to %3):\n%4")
                                                      .arg(during)
                                                      .arg(backup_first.load())
                                                      .arg(poll_again.load())
                                                      .arg(rows.join(QLatin1Char('\n')))));
}

void TestTrendView::second_trip_within_the_after_window_gets_its_own_capture()
{
    prepare();
    child<QDockWidget>("dockTrend")->show();
    constexpr int POST_TRIP_SECONDS = 8;
    set_trip_windows(5, POST_TRIP_SECONDS);
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    connect_window();
    // Fault 5, reset, fault 7: each code set once the window has recorded the one before.
    const QList<int> codes{0, 5, 0, 7};
    int step = 0;
    QObject context;
    connect(recorder(), &CTrendRecorder::sampled, &context, [&] {
        const CTrendBuffer &b = recorder()->buffer();
        // The fault code is the seventh series.
        if (step + 1 < codes.size() && !b.empty() && b.newest().value(6) == codes[step])
            sim->set_fault(codes[++step]);
    });
    QTRY_COMPARE_WITH_TIMEOUT(trend()->capture_list()->count(), 2, 40000);

    const std::vector<CFaultCapture> &captures = recorder()->captures().all();
    QCOMPARE(captures[0].fault_code, 5);
    QCOMPARE(captures[1].fault_code, 7);
    QVERIFY(captures[1].trip < captures[0].trip + std::chrono::seconds(POST_TRIP_SECONDS));
    // They overlap and share those samples.
    QVERIFY(captures[1].samples.front().time <= captures[0].trip);
    QVERIFY(std::any_of(captures[1].samples.begin(), captures[1].samples.end(),
                        [&](const CTrendSample &s) { return s.time == captures[0].samples.back().time; }));
    QVERIFY(trend()->capture_list()->item(0)->text().contains(QStringLiteral("5: ")));
    QVERIFY(trend()->capture_list()->item(1)->text().contains(QStringLiteral("7: ")));
    QVERIFY(captures[0].file != captures[1].file);
}

void TestTrendView::capture_files_of_two_writers_and_of_earlier_sessions()
{
    prepare();
    child<QDockWidget>("dockTrend")->show();
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    connect_window();
    QTRY_VERIFY_WITH_TIMEOUT(output_read(), 20000);
    trend()->findChild<QAction *>(QStringLiteral("actionTrendFreeze"))->trigger();
    QListWidget *list = trend()->capture_list();
    QCOMPARE(list->count(), 1);
    const CFaultCapture ours = recorder()->captures().all().front();

    // Another window of the same user captures the same drive name at the same moment.
    CCaptureList other;
    other.set_folder(QStringLiteral("captures"));
    CFaultCapture theirs = ours;
    theirs.samples.resize(1);
    const int id = other.add(theirs).id;
    other.store(id);
    const QString their_file = other.find(id)->file;
    QVERIFY2(their_file != ours.file && QFileInfo(their_file).fileName().startsWith(
                                            QFileInfo(ours.file).completeBaseName()),
             qPrintable(their_file));
    const QByteArray their_bytes = CTrendCsv::capture_text(*other.find(id));

    // Delete in this window removes its own file only.
    prompts->answer_next_box(QMessageBox::Yes);
    list->setCurrentRow(0);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureDelete")), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    QVERIFY(!QFile::exists(ours.file));
    QCOMPARE(work->read(their_file), their_bytes);

    // The next session lists the capture left in the folder.
    window.reset();
    start(QStringLiteral("en_US"));
    list = trend()->capture_list();
    QCOMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().contains(ours.drive));
    QCOMPARE(list->item(0)->toolTip(), their_file);
    // Opened, it shows its samples.
    list->setCurrentRow(0);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureOpen")), Qt::LeftButton);
    QVERIFY(trend()->shown_capture().has_value());
    // A file changed since it was read is not deleted with the capture.
    QFile changed(their_file);
    QVERIFY(changed.open(QIODevice::Append));
    changed.write("# kept by hand\n");
    changed.close();
    prompts->answer_next_box(QMessageBox::Yes);
    prompts->answer_next_box(QMessageBox::Ok);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureDelete")), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    QVERIFY(QFile::exists(their_file));
    QCOMPARE(prompts->boxes.last().icon, QMessageBox::Warning);
}

QTEST_MAIN(TestTrendView)
#include "tst_trend_view.moc"
