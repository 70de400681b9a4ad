/*
 * Runs the real window against a simulated line of drives and checks what the plant tiles show.
 * Most tests follow one path: init starts the simulator, connect_plant attaches the drives and
 * connects, then the test changes the simulator and waits for the window's own polling to bring
 * the change to a tile. Tile rows and the drives vector count from 0 while nodes count from 1, so
 * row 2, drives[2] and node 3 are the same drive.
 */
#include "SimWindowFixture.h"

#include "ElidedLabel.h"
#include "plant/PlantView.h"
#include "trend/TrendView.h"

#include <QDockWidget>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

// The plant dock of the real window against the virtual drive serving several nodes: tiles that
// follow the other drives, a silent drive marked and asked less often, switching the active drive
// from a tile, a trip of another drive captured, and never a write.
class TestPlantView : public CSimWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tiles_follow_a_drive_that_is_not_active_data();
    void tiles_follow_a_drive_that_is_not_active();
    void a_silent_drive_is_marked_and_asked_less_often();
    void a_tile_makes_its_drive_active_without_writes_data();
    void a_tile_makes_its_drive_active_without_writes();
    void a_trip_of_another_drive_gives_a_capture();
    void twenty_drives_fit_without_scrolling();

private:
    // Sets both the nodes the simulator serves and the drives connect_plant attaches, so the two
    // loops must keep using it together. The tests address nodes up to 4 by literal number.
    static constexpr int NODES = 4;
    // Connects to node 1 with every drive in the project and the dock shown; true once every
    // drive's tile is there.
    [[nodiscard]] bool connect_plant(std::vector<CDrive *> *drives = nullptr);
    // Null until the dock has built that row, so wait for the tile before using it. Looking it up
    // afresh on each call avoids holding a pointer across a refresh.
    CPlantTile *tile(int row) const { return child<CPlantView>("plantView")->tile(row); }
    // Counts from the last clear of the simulator's log, so a rate needs the difference of two
    // calls.
    std::size_t frames_to(int node) const;
};

void TestPlantView::init()
{
    set_up_window();
    std::vector<int> nodes;
    for (int node = 1; node <= NODES; ++node)
        nodes.push_back(node);
    sim = std::make_unique<CVirtualDrive>(load_sim_parameters(db_path), nodes);
    sim->set_ramp_rate(0);
    start_on_test_line(*sim, work->path(QStringLiteral("ttyPLANT")));
}

void TestPlantView::cleanup()
{
    // Whatever a test did, the plant view sent nothing but reads.
    if (sim)
        QCOMPARE(requests_with_function(6), 0);
    tear_down_sim();
}

bool TestPlantView::connect_plant(std::vector<CDrive *> *drives)
{
    for (int node = 1; node <= NODES; ++node) {
        // Attaching in node order is what makes drives[i] the drive of node i + 1.
        CDrive *drive = attach(node);
        if (drives)
            drives->push_back(drive);
    }
    configure_port(sim->port_name());
    action("actionShowPlant")->trigger();
    connect_window();
    // The tiles come with the dock's next refresh.
    return QTest::qWaitFor([this] { return tile(NODES - 1) != nullptr; }, 20000);
}

std::size_t TestPlantView::frames_to(int node) const
{
    // One local log supplies both iterators; separate calls to requests() could return two
    // different containers.
    const auto log = sim->requests();
    return std::size_t(std::count_if(log.begin(), log.end(), [node](const CVirtualDrive::Request &r) { return r.node == node; }));
}

void TestPlantView::tiles_follow_a_drive_that_is_not_active_data()
{
    // The kind travels as an int because a data column needs a type known to Qt's meta-type
    // system, and a failed comparison then prints the number.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("run forward") << "run fwd" << int(CPlantTileState::Kind::Forward) << "Running Forward";
    QTest::newRow("run reverse") << "run rev" << int(CPlantTileState::Kind::Reverse) << "Running Reverse";
    QTest::newRow("trip") << "trip" << int(CPlantTileState::Kind::Fault) << "Fault";
    QTest::newRow("stop") << "stop" << int(CPlantTileState::Kind::Ready) << "Ready";
}

void TestPlantView::tiles_follow_a_drive_that_is_not_active()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(QString, text);
    std::vector<CDrive *> drives;
    QVERIFY(connect_plant(&drives));
    QCOMPARE(tile(2)->name(), drives[2]->text());
    // Starting from a confirmed Ready means that a later Forward, Reverse or Fault can only come
    // from the change made below.
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(2)->kind()), int(CPlantTileState::Kind::Ready), 20000);

    if (command == QLatin1String("trip")) {
        sim->set_run_state(CVirtualDrive::RunState::Forward, 3);
        // The first argument is the fault code and the second the node: code 2 on node 3, which
        // the tile shows as "2: OC1 OC on Acc".
        sim->set_fault(2, 3);
    } else if (command == QLatin1String("stop")) {
        sim->set_run_state(CVirtualDrive::RunState::Forward, 3);
        // The tile was already Ready, so without first seeing Forward the final check for Ready
        // would pass before the stop had been read.
        QTRY_COMPARE_WITH_TIMEOUT(int(tile(2)->kind()), int(CPlantTileState::Kind::Forward), 20000);
        sim->set_run_state(CVirtualDrive::RunState::Stopped, 3);
    } else {
        sim->set_run_state(command.endsWith(QLatin1String("fwd")) ? CVirtualDrive::RunState::Forward
                                                                 : CVirtualDrive::RunState::Reverse,
                           3);
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(2)->kind()), kind, 20000);
    QCOMPARE(tile(2)->state_text(), text);
    QVERIFY(!tile(2)->age_text().isEmpty());
    if (kind == int(CPlantTileState::Kind::Fault)) {
        QCOMPARE(tile(2)->code_text(), QStringLiteral("2: OC1 OC on Acc"));
        QVERIFY(tile(2)->styleSheet().contains(QStringLiteral("#c62828")));
        QCOMPARE(tile(2)->frequency_text(), QStringLiteral("0.00 Hz"));
    } else if (kind != int(CPlantTileState::Kind::Ready)) {
        // The frequency gets its own wait, as it need not reach its final value in the same
        // refresh as the kind.
        QTRY_COMPARE_WITH_TIMEOUT(tile(2)->frequency_text(), QStringLiteral("50.00 Hz"), 20000);
        // On screen, the values and the node line are never cut: only texts that end in "…" may be.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (const QLabel *label : tile(2)->findChildren<QLabel *>()) {
            if (!qobject_cast<const CElidedLabel *>(label))
                QTRY_VERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    // The other drives keep their own state.
    QCOMPARE(int(tile(1)->kind()), int(CPlantTileState::Kind::Ready));
}

void TestPlantView::a_silent_drive_is_marked_and_asked_less_often()
{
    // Silenced before connecting, so the tile has to reach its state without a single answer. Node
    // 4 is row 3; the active drive, node 1, still answers.
    sim->set_silent(true, 4);
    QVERIFY(connect_plant());
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(3)->kind()), int(CPlantTileState::Kind::NoAnswer), 30000);
    QCOMPARE(tile(3)->state_text(), QStringLiteral("No answer"));
    QCOMPARE(tile(3)->frequency_text(), QStringLiteral("—"));

    // Over the same stretch the answering drive beside it is read far more often.
    const std::size_t silent_before = frames_to(4);
    const std::size_t answering_before = frames_to(2);
    // The stretch is measured in frames to node 2 rather than in seconds, so a slow machine only
    // takes longer.
    QTRY_VERIFY_WITH_TIMEOUT(frames_to(2) >= answering_before + 30, 60000);
    const std::size_t silent = frames_to(4) - silent_before;
    // At most one frame to the silent drive for every four to the answering one: against 32
    // frames, 8 pass (8 * 4 = 32) and 9 fail (36).
    QVERIFY2(silent * 4 <= frames_to(2) - answering_before,
             qPrintable(QStringLiteral("%1 frames to the silent drive").arg(silent)));
    // One drive that does not answer must not cost the window its connection.
    QVERIFY(window->is_connected());
    QCOMPARE(int(tile(1)->kind()), int(CPlantTileState::Kind::Ready));

    sim->set_silent(false, 4);
    // The tile can recover only when the drive is asked again, so the limit is derived from the
    // longest back-off and not fixed.
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(3)->kind()), int(CPlantTileState::Kind::Ready), 3 * CPlantSchedule::LONGEST_BACK_OFF_MS);
}

void TestPlantView::a_tile_makes_its_drive_active_without_writes_data()
{
    QTest::addColumn<bool>("by_key");
    QTest::newRow("double-click") << false;
    QTest::newRow("enter") << true;
}

void TestPlantView::a_tile_makes_its_drive_active_without_writes()
{
    QFETCH(bool, by_key);
    std::vector<CDrive *> drives;
    QVERIFY(connect_plant(&drives));
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(1)->kind()), int(CPlantTileState::Kind::Ready), 20000);
    // Drops the frames from connecting, so the checks for nodes 1 and 2 below count only traffic
    // after the switch.
    sim->clear_requests();
    if (by_key) {
        tile(1)->setFocus();
        QTest::keyClick(tile(1), Qt::Key_Return);
    } else {
        QTest::mouseDClick(tile(1), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->get_active_drive() == drives[1] && window->is_connected(), 20000);
    QVERIFY(drives[1]->active && !drives[0]->active);
    // The link follows the new drive: its own polling reads node 2, and node 1 is a plant drive now.
    QTRY_VERIFY_WITH_TIMEOUT(frames_to(1) > 0 && frames_to(2) > 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(0)->kind()), int(CPlantTileState::Kind::Ready), 20000);
    QCOMPARE(requests_with_function(6), 0);
}

void TestPlantView::a_trip_of_another_drive_gives_a_capture()
{
    std::vector<CDrive *> drives;
    QVERIFY(connect_plant(&drives));
    QListWidget *list = window->findChild<CTrendView *>()->capture_list();
    const int before = list->count();
    sim->set_run_state(CVirtualDrive::RunState::Forward, 3);
    // The running state must have been read before the trip, or the capture would have no running
    // sample to put ahead of the tripped one.
    QTRY_COMPARE_WITH_TIMEOUT(int(tile(2)->kind()), int(CPlantTileState::Kind::Forward), 20000);
    sim->set_fault(12, 3);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), before + 1, 20000);
    const QString item = list->item(list->count() - 1)->text();
    QVERIFY2(item.contains(drives[2]->text()) && item.contains(QStringLiteral("12: OL2 Drive Overload")), qPrintable(item));
    // Its status registers before and after, in the capture's file: running, then tripped.
    QFile file(list->item(list->count() - 1)->toolTip());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sample lines start with a digit or a minus sign, as times before the trip may be negative;
    // the column header starts with "time_s," and other lines are ignored.
    const QStringList samples = lines.filter(QRegularExpression(QStringLiteral("^[0-9-]")));
    const QStringList header = lines.filter(QRegularExpression(QStringLiteral("^time_s,")));
    QVERIFY2(header.size() == 1 && header.front().contains(QStringLiteral("\"State word\",\"Fault code\"")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(samples.size() == 2, qPrintable(lines.join(QLatin1Char('\n'))));
    // The active drive did not trip: no capture of its own.
    QCOMPARE(list->count(), before + 1);
}

void TestPlantView::twenty_drives_fit_without_scrolling()
{
    // These drives are attached but never connected, so four simulated nodes are enough and the
    // tiles read "Offline".
    for (int node = 1; node <= 20; ++node)
        attach(node);
    window->resize(1600, 1000);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    action("actionShowPlant")->trigger();
    QTRY_VERIFY(tile(19) != nullptr);
    auto *scroll = child<QDockWidget>("dockPlant")->findChild<QScrollArea *>();
    // Positions mean something only after layout, so wait for the last tile to be visible before
    // measuring.
    QTRY_VERIFY(tile(19)->isVisible());
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    const QRect viewport = scroll->viewport()->rect();
    for (int row = 0; row < 20; ++row) {
        // Each tile's rectangle is moved into viewport coordinates and must lie wholly inside,
        // which also catches a tile cut off at the side, where the vertical scroll bar tells
        // nothing.
        const QRect at(tile(row)->mapTo(scroll->viewport(), QPoint(0, 0)), tile(row)->size());
        QVERIFY2(viewport.contains(at), qPrintable(QString::number(row)));
    }
    QCOMPARE(tile(0)->state_text(), QStringLiteral("Offline"));
}

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it.
QTEST_MAIN(TestPlantView)
#include "tst_plant_view.moc"
