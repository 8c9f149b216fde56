// The store over both engines: the keyed file and a shared PostgreSQL
// database on a throw-away server. Each owner reads back what it wrote, with
// its date-times; the queue is taken in the same order; on the shared store,
// workstations keep to their own ports, rows are never claimed twice, a
// dead workstation's rows come back after their lease, the name of a live
// workstation is refused, and a server that goes away and comes back is
// told and survived.
#include "AppState.h"
#include "AutoReplyRules.h"
#include "DateTimeText.h"
#include "DebugLog.h"
#include "DeliveryLog.h"
#include "GatewayAccountRecord.h"
#include "Groups.h"
#include "IncomingLog.h"
#include "IncomingReport.h"
#include "NetworkSettings.h"
#include "PgDatabase.h"
#include "PgServer.h"
#include "PgSqlText.h"
#include "PortConfig.h"
#include "QueryTableModel.h"
#include "Schema.h"
#include "SendRequestDesk.h"
#include "Store.h"
#include "StoreLocation.h"
#include "StoreWatch.h"
#include "Templates.h"
#include "Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tavsms;

namespace {

enum class Engine { Local, Shared };

QDateTime second(const QDateTime &t)
{
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
}

} // namespace

Q_DECLARE_METATYPE(Engine)

class TestBothStores : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    std::unique_ptr<Store> open(Engine engine, const QString &workstation = QStringLiteral("ws-a"))
    {
        if (engine == Engine::Local)
            return std::make_unique<Store>(m_dir.filePath(QStringLiteral("s%1.mdb").arg(++m_files)));
        return Store::openShared(test::PgServer::instance().freshDatabase(), workstation);
    }

    static void bothEngines()
    {
        QTest::addColumn<Engine>("engine");
        QTest::newRow("local file") << Engine::Local;
        QTest::newRow("shared database") << Engine::Shared;
    }

private Q_SLOTS:
    void sqlIsTranslatedForTheServer_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgres");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("positional") << "SELECT a FROM t WHERE b = ? AND c = ?"
                                    << "SELECT a FROM t WHERE b = $1 AND c = $2" << QStringList{{}, {}};
        QTest::newRow("named, repeated, casts and texts kept")
            << "SELECT ':x?', a::text FROM t WHERE b = :when OR c = :when OR d = \"q?\""
            << "SELECT ':x?', a::text FROM t WHERE b = $1 OR c = $1 OR d = \"q?\"" << QStringList{":when"};
        QTest::newRow("conflict clauses and hints")
            << "INSERT OR FAIL INTO q (a) VALUES (?)" << "INSERT INTO q (a) VALUES ($1)" << QStringList{{}};
        QTest::newRow("ignore") << "INSERT OR IGNORE INTO q (a) VALUES ('it''s')"
                                << "INSERT INTO q (a) VALUES ('it''s') ON CONFLICT DO NOTHING" << QStringList{};
        QTest::newRow("index hint, NULL-safe equality")
            << "SELECT * FROM q INDEXED BY q_i WHERE a IS :a AND b IS NULL"
            << "SELECT * FROM q WHERE a IS NOT DISTINCT FROM $1 AND b IS NULL" << QStringList{":a"};
    }
    void sqlIsTranslatedForTheServer()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        QFETCH(QStringList, names);
        const PgSqlText t = PgSqlText::translate(sqlite);
        QCOMPARE(t.sql, postgres);
        QCOMPARE(t.parameterNames, names);
        QCOMPARE(t.parameterCount, names.size());
    }

    // --store, then TAVSMS_STORE, then tavsms.conf; the same for the
    // workstation, else the host name. No password is ever shown.
    void theStoreIsChosenInOrderAndShownWithoutItsPassword()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qunsetenv("TAVSMS_STORE");
        qunsetenv("TAVSMS_WORKSTATION");
        QCOMPARE(StoreLocation::choose({}).isShared(), false);
        QCOMPARE(StoreLocation::choose({}).workstation, QSysInfo::machineHostName());
        QVERIFY(QDir().mkpath(QFileInfo(StoreLocation::configPath()).path()));
        QFile conf(StoreLocation::configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("# desk\nstore = postgresql://conf@h1/db1\nworkstation = from-conf\nlease = 40\n");
        conf.close();
        StoreLocation where = StoreLocation::choose({});
        QCOMPARE(where.url, QStringLiteral("postgresql://conf@h1/db1"));
        QCOMPARE(where.workstation, QStringLiteral("from-conf"));
        QCOMPARE(where.timeouts.lease, std::chrono::seconds(40));
        QCOMPARE(where.timeouts.leaseCheck, std::chrono::seconds(10));
        qputenv("TAVSMS_STORE", "postgresql://env@h2/db2");
        QCOMPARE(StoreLocation::choose({}).url, QStringLiteral("postgresql://env@h2/db2"));
        where = StoreLocation::choose({QStringLiteral("--service"), QStringLiteral("--store"),
                                       QStringLiteral("postgresql://u:secret@db.example.com:5433/tavsms?password=x&sslmode=require"),
                                       QStringLiteral("--workstation=front")});
        QCOMPARE(where.workstation, QStringLiteral("front"));
        QCOMPARE(where.describe(), QStringLiteral("PostgreSQL tavsms on db.example.com"));
        QCOMPARE(StoreLocation::withoutPassword(where.url),
                 QStringLiteral("postgresql://u:***@db.example.com:5433/tavsms?password=***&sslmode=require"));
        QVERIFY(!StoreLocation::choose({QStringLiteral("--store"), QStringLiteral("mysql://x")}).error.isEmpty());
        qunsetenv("TAVSMS_STORE");
    }

    void ownersReadBackWhatTheyWrote_data() { bothEngines(); }
    void ownersReadBackWhatTheyWrote()
    {
        QFETCH(Engine, engine);
        auto store = open(engine);
        Database &db = store->db();
        QCOMPARE(Schema::version(db), Schema::kCurrentVersion);
        const QDateTime now = second(QDateTime::currentDateTime());
        const QString text = QStringLiteral("Grüße, it's \"quoted\" ₹ 😀");

        MessageQueue &q = store->queue();
        const EnqueueResult queued = q.addToQueue(QStringLiteral("9876543210"), text, QStringLiteral("COM1"),
                                                  now.addSecs(-60));
        QVERIFY2(queued, qPrintable(queued.error));
        const std::optional<QueueRow> row = q.row(queued.id);
        QVERIFY(row);
        QCOMPARE(row->message, text);
        QCOMPARE(row->deliveryTime, now.addSecs(-60));
        QVERIFY(!row->sentAt.isValid());
        QCOMPARE(q.queuedCount(), 1);
        QCOMPARE(q.takeNextForPort(QStringLiteral("COM1"), now)->id, queued.id);
        q.markDelivered(queued.id, QStringLiteral("COM1"), QStringLiteral("ok"), now);
        QCOMPARE(q.row(queued.id)->sentAt, now);
        QCOMPARE(DeliveryLog(db).deliveredCounts(now.addDays(-1), now.addSecs(1))[0], 1);
        QCOMPARE(DeliveryLog(db).deliveredCounts(QDateTime(now.date().addDays(-3), QTime(0, 0)),
                                                 QDateTime(now.date().addDays(3), QTime(0, 0)))[0],
                 1); // whole days come from the daily counts

        Templates templates(db);
        QVERIFY(templates.add(QStringLiteral("Hello"), text) > 0);
        QCOMPARE(templates.textOf(QStringLiteral("Hello")), text);

        Groups groups(db);
        const qint64 group = groups.create(QStringLiteral("Staff"), now);
        QVERIFY(group > 0);
        groups.addMember(group, QStringLiteral("Ann"), QStringLiteral("9876500000"), QString());
        QCOMPARE(groups.addMemberUnlessPresent(QStringLiteral("Staff"), QStringLiteral("+919876500000")),
                 Groups::AddOutcome::AlreadyMember);
        QCOMPARE(groups.members(group).size(), 1);

        IncomingLog incoming(db);
        incoming.insert({now, QStringLiteral("COM2"), now.addSecs(-5), QStringLiteral("9876511111"), text});
        QVERIFY(incoming.contains(QStringLiteral("9876511111"), now.addSecs(-5)));
        QCOMPARE(incoming.newestFirst().value(0).incomingDate, now.addSecs(-5));

        AutoReplyRules rules(db);
        rules.create(QStringLiteral("JOIN"), QStringLiteral("COM2"), now);
        QVERIFY(rules.hasKeyword(QStringLiteral("JOIN"), QStringLiteral("COM2")));

        PortConfig port{QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("GSM"),
                        QStringLiteral("Airtel"), true, true, false, true};
        PortConfig::saveActive(db, port);
        QCOMPARE(PortConfig::loadActive(db).size(), 1);
        QCOMPARE(PortConfig::loadActive(db).first().systemPortNo, port.systemPortNo);
        QVERIFY(PortConfig::loadActive(db).first().pduMode);

        NetworkSettings net = NetworkSettings::load(db);
        QCOMPARE(net.listenerPort, 8081);
        net.listenerPort = 9090;
        net.save(db);
        QCOMPARE(NetworkSettings::load(db).listenerPort, 9090);
        QCOMPARE(GatewayAccountRecord::load(db).username, QStringLiteral("zeta"));
    }

    // The paged grids walk the same rows in the same order on both engines,
    // NULL date-times and ties included.
    void gridPagesWalkEveryRowOnce_data() { bothEngines(); }
    void gridPagesWalkEveryRowOnce()
    {
        QFETCH(Engine, engine);
        auto store = open(engine);
        const QDateTime t = second(QDateTime::currentDateTime());
        const QList<QDateTime> dated{t, {}, t.addSecs(-1), t, {}, t.addSecs(5), t};
        for (int i = 0; i < dated.size(); ++i)
            store->db().exec(QStringLiteral("INSERT INTO incoming_logs (dated, incoming_message) VALUES (?, ?)"),
                             {dated[i].isValid() ? QVariant(DateTimeText::stored(dated[i])) : QVariant(),
                              QString::number(i)});
        QueryTableModel grid(store->db(), incomingSmsList(), 2);
        grid.reload();
        while (grid.canFetchMore({}))
            grid.fetchMore({});
        QStringList order;
        for (int row = 0; row < grid.rowCount(); ++row)
            order << grid.index(row, 3).data().toString();
        QCOMPARE(order, QStringList({"5", "6", "3", "0", "2", "4", "1"}));
    }

    // Fewest retries first, every tenth take a retried row; the port's own
    // rows and "Auto" rows by queue order.
    void takesFollowTheQueueOrder_data() { bothEngines(); }
    void takesFollowTheQueueOrder()
    {
        QFETCH(Engine, engine);
        auto store = open(engine);
        MessageQueue &q = store->queue();
        const QDateTime now = second(QDateTime::currentDateTime());
        const QString com1 = QStringLiteral("COM1");
        const qint64 retried = q.addToQueue(QStringLiteral("1"), QStringLiteral("r"), com1).id;
        QCOMPARE(q.takeNextForPort(com1, now)->id, retried);
        q.markRetry(retried);
        QList<qint64> fresh;
        for (int i = 0; i < 12; ++i)
            fresh << q.addToQueue(QString::number(i + 2), QStringLiteral("m"), i % 2 ? kRouteAuto : com1).id;
        q.addToQueue(QStringLiteral("99"), QStringLiteral("later"), com1, now.addSecs(3600));
        q.addToQueue(QStringLiteral("98"), QStringLiteral("other port"), QStringLiteral("COM2"));
        QList<qint64> taken;
        while (const std::optional<QueueRow> row = q.takeNextForPort(com1, now))
            taken << row->id;
        QList<qint64> expected = fresh.mid(0, 8);
        expected << retried << fresh.mid(8);
        QCOMPARE(taken, expected);
        QCOMPARE(q.takeForGateway(now, 5).size(), 0);
    }

    // Two workstations on one database: each port's rows stay with the
    // workstation that queued them; "Auto" rows go to either, once.
    void workstationsKeepToTheirOwnPorts()
    {
        const QString url = test::PgServer::instance().freshDatabase();
        auto a = Store::openShared(url, QStringLiteral("desk-a"));
        auto b = Store::openShared(url, QStringLiteral("desk-b"));
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 forA = a->queue().addToQueue(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("COM1")).id;
        const qint64 any = b->queue().addToQueue(QStringLiteral("2"), QStringLiteral("any"), kRouteAuto).id;
        QCOMPARE(b->queue().takeNextForPort(QStringLiteral("COM1"), now)->id, any);
        QVERIFY(!b->queue().takeNextForPort(QStringLiteral("COM1"), now));
        QCOMPARE(a->queue().takeNextForPort(QStringLiteral("COM1"), now)->id, forA);

        // Ports and listener settings are each workstation's own.
        PortConfig::saveActive(a->db(), {QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("GSM"),
                                         QStringLiteral("Airtel"), false, true, false, false});
        QCOMPARE(PortConfig::loadActive(a->db()).size(), 1);
        QCOMPARE(PortConfig::loadActive(b->db()).size(), 0);
        NetworkSettings n = NetworkSettings::load(b->db());
        n.listenerPort = 8082;
        n.save(b->db());
        QCOMPARE(NetworkSettings::load(a->db()).listenerPort, 8081);
        QCOMPARE(NetworkSettings::load(b->db()).listenerPort, 8082);

        // A second live program under a name in use is refused.
        try {
            Store::openShared(url, QStringLiteral("desk-a"));
            QFAIL("a second desk-a was let in");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("\"desk-a\" is already running")), qPrintable(e.message()));
        }
        a.reset();
        QVERIFY(Store::openShared(url, QStringLiteral("desk-a")));
    }

    // A claim passes over a row another workstation's open claim holds, and
    // start-up repair puts back only the workstation's own rows; any
    // workstation puts back a claim whose lease ran out.
    void claimsNeverOverlapAndComeBackAfterTheirLease()
    {
        const QString url = test::PgServer::instance().freshDatabase();
        auto a = Store::openShared(url, QStringLiteral("desk-a"));
        auto b = Store::openShared(url, QStringLiteral("desk-b"));
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 3; ++i)
            a->queue().addToQueue(QString::number(i), QStringLiteral("m"), kRouteGateway);

        std::optional<Transaction> holding(a->db());
        const QList<QueueRow> first = a->queue().takeForGateway(now, 1);
        QCOMPARE(first.size(), 1);
        const QList<QueueRow> second = b->queue().takeForGateway(now, 5); // does not wait for a's lock
        QCOMPARE(second.size(), 2);
        QVERIFY(second[0].id != first[0].id && second[1].id != first[0].id);
        holding->commit();
        holding.reset();
        QCOMPARE(a->queue().takeForGateway(now, 5).size(), 0);

        QCOMPARE(b->queue().repairSending({second[1].id}), 1); // its own, but not the one in flight
        QCOMPARE(a->queue().row(second[0].id)->status, QueueStatus::Pending);
        QCOMPARE(a->queue().row(first[0].id)->status, QueueStatus::Sending);
        QCOMPARE(a->queue().releaseExpiredClaims(std::chrono::hours(1)), 0);
        QCOMPARE(b->queue().releaseExpiredClaims(std::chrono::milliseconds(0)), 2);
        QCOMPARE(a->queue().queuedCount(), 3);
    }

    void aNewerOrForeignSharedDatabaseIsRefused()
    {
        const QString url = test::PgServer::instance().freshDatabase();
        auto db = Database::connect(url);
        Schema::upgrade(*db, 2);
        QCOMPARE(Schema::version(*db), 2);
        db->exec(QStringLiteral("INSERT INTO templates (template_title) VALUES ('kept')"));
        Schema::upgrade(*db);
        QCOMPARE(Schema::version(*db), Schema::kCurrentVersion);
        QCOMPARE(db->scalar(QStringLiteral("SELECT template_title FROM templates")).toString(), QStringLiteral("kept"));
        db->exec(QStringLiteral("UPDATE schema_version SET version = 99"));
        QVERIFY_THROWS_EXCEPTION(DbError, Store::openShared(url, QStringLiteral("w")));

        auto foreign = Database::connect(test::PgServer::instance().freshDatabase());
        foreign->execScript(QStringLiteral("CREATE TABLE invoices (id integer)"));
        QVERIFY_THROWS_EXCEPTION(DbError, Schema::upgrade(*foreign));
    }

    // Last: the server stops under a running program and starts again.
    void aServerThatGoesAwayIsToldAndSurvived()
    {
        auto store = Store::openShared(test::PgServer::instance().freshDatabase(), QStringLiteral("desk-a"));
        auto &db = static_cast<PgDatabase &>(store->db());
        AppState state;
        DebugLog log;
        StoreTimeouts timeouts;
        timeouts.firstReconnect = std::chrono::milliseconds(20);
        timeouts.longestReconnect = std::chrono::milliseconds(100);
        StoreWatch watch(db, store->queue(), state, log, timeouts);
        SendRequestDesk desk(log);
        desk.setStore(store.get());
        const QByteArray request = "GET /?com=c&mobile=9876543210&message=hi HTTP/1.1\r\n\r\n";
        const SendRequestDesk::Request one{request, false};

        test::PgServer::instance().stop();
        QVERIFY(!store->queue().addToQueue(QStringLiteral("9876543210"), QStringLiteral("x"), kRouteAuto));
        QVERIFY(!state.storeAvailable());
        QCOMPARE(state.storeText(), QStringLiteral("Database connection lost"));
        const std::vector<QByteArray> refused = desk.serve({&one, 1});
        QVERIFY2(refused[0].startsWith("HTTP/1.1 503"), refused[0].constData());

        test::PgServer::instance().start();
        WAIT_VERIFY(state.storeAvailable());
        QCOMPARE(state.storeText(), QStringLiteral("Database connection restored"));
        const std::vector<QByteArray> served = desk.serve({&one, 1});
        QVERIFY2(served[0].startsWith("HTTP/1.1 200"), served[0].constData());
        QCOMPARE(store->queue().queuedCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBothStores)
#include "tst_bothstores.moc"
