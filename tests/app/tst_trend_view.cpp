#include "SimWindowFixture.h"

#include "trend/TrendView.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>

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
    void trip_capture_listed_opened_exported_and_deleted();
    void zoom_pauses_and_reset_returns_to_live();

private:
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

    // Exported through the file prompt.
    const QString exported = work->path(QStringLiteral("exported.csv"));
    prompts->answer_next_file(exported);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureExport")), Qt::LeftButton);
    QFile csv(exported);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.front().contains(QStringLiteral("\"Output frequency [Hz]\"")) && lines.front().endsWith(QStringLiteral(",trip")),
             qPrintable(lines.front()));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(",1$"))).size(), 1);
    QVERIFY(lines.size() > 10);

    const QString png = work->path(QStringLiteral("chart.png"));
    prompts->answer_next_file(png);
    trend()->findChild<QAction *>(QStringLiteral("actionTrendExportPng"))->trigger();
    QVERIFY(!QImage(png).isNull());

    // By hand, while the drive stays tripped: one more entry.
    trend()->findChild<QAction *>(QStringLiteral("actionTrendFreeze"))->trigger();
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(1)->text().contains(QStringLiteral("Frozen by hand")));

    // Deleted after the question: the list entry and the file go.
    prompts->answer_next_box(QMessageBox::Yes);
    list->setCurrentRow(0);
    QTest::mouseClick(trend()->findChild<QPushButton *>(QStringLiteral("pbCaptureDelete")), Qt::LeftButton);
    QCOMPARE(list->count(), 1);
    QVERIFY(!QFile::exists(file));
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
}

QTEST_MAIN(TestTrendView)
#include "tst_trend_view.moc"
