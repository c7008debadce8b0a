#include "sync/schema.h"

#include "sync/server.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace {

// Advisory locks of the program: "velmora" in its high bytes, the rest a
// number of the program's own.
constexpr qint64 kLockBase = 0x76656c6d6f720000LL;
constexpr qint64 kSchemaLock = kLockBase;
constexpr qint64 kRegisterLock = kLockBase + 0x100;

// How a function of the schema begins: owned by the administrator, run with
// the administrator's rights, and resolving no name through a schema a
// station could write into.
const QString kDefiner = QStringLiteral("SECURITY DEFINER SET search_path = pg_catalog, pg_temp");

ColumnLayout real(const char* name, bool required, double low, bool lowIncluded, double high)
{
    return {QString::fromLatin1(name), ValueType::Real, required, low, lowIncluded, high};
}

// A length in mm of a machine or a tool: above 0, up to 100 m.
ColumnLayout length(const char* name, bool required = false) { return real(name, required, 0, false, 100000); }

// A text is never null: empty when there is none.
ColumnLayout text(const char* name) { return {QString::fromLatin1(name), ValueType::Text, true}; }

ColumnLayout time(const char* name) { return {QString::fromLatin1(name), ValueType::Time, true}; }

std::vector<TableLayout> makeTables()
{
    TableLayout machines{QStringLiteral("macchine"), {length("interasse")}, {}, true};
    TableLayout rolls{QStringLiteral("rulli"), {length("raggio")}, {}, true};
    TableLayout meters{
        QStringLiteral("archimetri"), {length("corda"), real("spessore", false, 0, true, 100000)}, {}, true};
    // The measured pieces, in the order the journal gives their values.
    TableLayout pieces;
    pieces.server = QStringLiteral("pezzi");
    pieces.columns = {
        text("stazione_misura"),
        time("misurato"),
        length("materiale", true),
        length("interasse", true),
        length("raggio_rulli", true),
        text("qualita"),
        length("corda"),
        real("spessore", false, 0, true, 100000),
        real("raggio_voluto", false, 0, false, 1e9),
        real("impostazione", false, -100000, true, 100000),
        length("lettura_netta", true),
        real("raggio_raggiunto", true, 0, false, 1e9),
        real("correzione", false, -100000, true, 100000),
        text("sezione"),
        real("parete", false, 0, false, 10000),
        text("lotto"),
        real("rp02", false, 0, false, 10000),
    };
    pieces.originColumn = QStringLiteral("stazione_misura");
    // Two equal pieces are two pieces.
    pieces.mergeEqual = false;
    return {machines, rolls, meters, pieces};
}

QString sqlType(const ColumnLayout& c)
{
    return c.type == ValueType::Real ? QStringLiteral("double precision") : QStringLiteral("text");
}

QString literal(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString number(double v) { return QString::number(v, 'g', 17); }

// The columns every synced table has: its id, its row version, whether it
// was deleted (the row stays, so that the deletion reaches every station),
// who changed it last and when, and the server transaction that did, by
// which stations find what changed since they last looked.
const QString kSyncedColumns = QStringLiteral("uuid uuid PRIMARY KEY, "
                                              "versione bigint NOT NULL DEFAULT 1, "
                                              "eliminato boolean NOT NULL DEFAULT false, "
                                              "stazione text NOT NULL, "
                                              "modificato timestamptz NOT NULL DEFAULT now(), "
                                              "transazione bigint NOT NULL DEFAULT txid_current()");

QStringList catalogue(const QString& table, const QStringList& values)
{
    QStringList columns;
    for (const QString& v : values)
        columns << v + QStringLiteral(" double precision");
    return {
        QStringLiteral("CREATE TABLE velmora.%1 (%2, %3)")
            .arg(table, kSyncedColumns, columns.join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX ON velmora.%1 (transazione)").arg(table),
        QStringLiteral("CREATE INDEX ON velmora.%1 (%2) WHERE NOT eliminato")
            .arg(table, values.join(QStringLiteral(", "))),
    };
}

// Each version's tables, from the one before it. A later version adds its
// own entry: new tables, new columns (ALTER TABLE ... ADD COLUMN). The
// functions are made afresh after them (functions()).
std::vector<QStringList> migrations()
{
    QStringList first = {
        QStringLiteral("CREATE TABLE velmora.stazioni (nome text PRIMARY KEY, "
                       "primo_collegamento timestamptz NOT NULL DEFAULT now(), "
                       "ultimo_collegamento timestamptz NOT NULL DEFAULT now(), programma text)"),
    };
    first << catalogue(QStringLiteral("macchine"), {QStringLiteral("interasse")});
    first << catalogue(QStringLiteral("rulli"), {QStringLiteral("raggio")});
    first << catalogue(QStringLiteral("archimetri"), {QStringLiteral("corda"), QStringLiteral("spessore")});
    // The measured pieces: numbered in the order the server receives them,
    // each with the station that measured it.
    first << QStringLiteral("CREATE TABLE velmora.pezzi (%1, "
                            "numero bigint GENERATED ALWAYS AS IDENTITY UNIQUE, "
                            "stazione_misura text NOT NULL, "
                            "misurato timestamptz NOT NULL, "
                            "materiale double precision NOT NULL, "
                            "interasse double precision NOT NULL, "
                            "raggio_rulli double precision NOT NULL, "
                            "qualita text NOT NULL DEFAULT '', "
                            "corda double precision, "
                            "spessore double precision, "
                            "raggio_voluto double precision, "
                            "impostazione double precision, "
                            "lettura_netta double precision NOT NULL, "
                            "raggio_raggiunto double precision NOT NULL, "
                            "correzione double precision)")
                 .arg(kSyncedColumns)
          << QStringLiteral("CREATE INDEX ON velmora.pezzi (transazione)")
          << QStringLiteral("CREATE INDEX ON velmora.pezzi (materiale, interasse, raggio_rulli)");
    // The pieces as the journal keeps them now: the time of measuring as the
    // journal writes it (UTC, to the second), and the material described
    // (section, wall, lot and the lot's certificate Rp0,2).
    QStringList second = {
        QStringLiteral("ALTER TABLE velmora.pezzi ALTER COLUMN misurato TYPE text "
                       "USING to_char(misurato AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"),
        QStringLiteral("ALTER TABLE velmora.pezzi ADD COLUMN sezione text NOT NULL DEFAULT '', "
                       "ADD COLUMN parete double precision, ADD COLUMN lotto text NOT NULL DEFAULT '', "
                       "ADD COLUMN rp02 double precision"),
    };
    // The stations by an identity of their own (a renamed station stays
    // itself), each piece with the identity of the station it comes from,
    // the roles the stations log in as, and the history of every change.
    // A role that wrote into the tables before is a station: it keeps
    // working, through the functions.
    QStringList third = {
        QStringLiteral("ALTER TABLE velmora.stazioni ADD COLUMN identita uuid, ADD COLUMN archivio uuid"),
        QStringLiteral("INSERT INTO velmora.stazioni (nome) SELECT DISTINCT stazione_misura FROM velmora.pezzi p "
                       "WHERE NOT EXISTS (SELECT 1 FROM velmora.stazioni s WHERE s.nome = p.stazione_misura)"),
        QStringLiteral("UPDATE velmora.stazioni SET identita = md5(random()::text || clock_timestamp()::text || "
                       "nome)::uuid"),
        QStringLiteral("ALTER TABLE velmora.stazioni DROP CONSTRAINT stazioni_pkey, ALTER COLUMN identita SET NOT "
                       "NULL, ADD PRIMARY KEY (identita), ADD UNIQUE (nome)"),
        QStringLiteral("ALTER TABLE velmora.pezzi ADD COLUMN origine uuid"),
        QStringLiteral("UPDATE velmora.pezzi p SET origine = s.identita FROM velmora.stazioni s "
                       "WHERE s.nome = p.stazione_misura"),
        QStringLiteral("ALTER TABLE velmora.pezzi ALTER COLUMN origine SET NOT NULL"),
        QStringLiteral("CREATE INDEX ON velmora.pezzi (origine)"),
        QStringLiteral("CREATE TABLE velmora.stazioni_ruoli (ruolo name PRIMARY KEY, "
                       "identita uuid UNIQUE REFERENCES velmora.stazioni, "
                       "ammessa timestamptz NOT NULL DEFAULT now())"),
        QStringLiteral("CREATE TABLE velmora.storia (numero bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                       "tabella text NOT NULL, uuid uuid NOT NULL, versione bigint, azione text NOT NULL, "
                       "riga jsonb, stazione uuid, ruolo text NOT NULL DEFAULT session_user, "
                       "quando timestamptz NOT NULL DEFAULT now())"),
        QStringLiteral("CREATE INDEX ON velmora.storia (tabella, uuid)"),
        QStringLiteral("CREATE TABLE velmora.riparazioni (numero bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                       "quando timestamptz NOT NULL DEFAULT now(), stazione uuid, righe bigint NOT NULL)"),
        QStringLiteral("INSERT INTO velmora.stazioni_ruoli (ruolo) SELECT DISTINCT grantee::name "
                       "FROM information_schema.role_table_grants WHERE table_schema = 'velmora' "
                       "AND privilege_type IN ('INSERT', 'UPDATE') AND grantee NOT IN (current_user, 'PUBLIC') "
                       "AND grantee IN (SELECT rolname FROM pg_roles)"),
    };
    return {first, second, third};
}

QString parameters(const TableLayout& t)
{
    QStringList p;
    for (const ColumnLayout& c : t.columns)
        p << QStringLiteral("p_%1 %2").arg(c.name, sqlType(c));
    return p.join(QStringLiteral(", "));
}

QString parameterTypes(const TableLayout& t)
{
    QStringList p;
    for (const ColumnLayout& c : t.columns)
        p << sqlType(c);
    return p.join(QStringLiteral(", "));
}

// The columns a station's values change: all but the one of origin.
QStringList changed(const TableLayout& t)
{
    QStringList names;
    for (const ColumnLayout& c : t.columns)
        if (c.name != t.originColumn)
            names << c.name;
    return names;
}

QString joined(const QStringList& names, const QString& prefix, const QString& separator = QStringLiteral(", "))
{
    QStringList out;
    for (const QString& n : names)
        out << prefix + n;
    return out.join(separator);
}

QString assignments(const QStringList& names, const QString& from)
{
    QStringList out;
    for (const QString& n : names)
        out << QStringLiteral("%1 = %2%1").arg(n, from);
    return out.join(QStringLiteral(", "));
}

// The check of a row's values, with the words rowFault() gives.
QString checkFunction(const TableLayout& t)
{
    QStringList body;
    for (const ColumnLayout& c : t.columns) {
        const QString p = QStringLiteral("p_") + c.name;
        if (c.required)
            body << QStringLiteral("IF %1 IS NULL THEN RETURN %2; END IF;").arg(p, literal(limitwords::missing(c)));
        switch (c.type) {
        case ValueType::Real:
            body << QStringLiteral("IF %1 IN ('NaN', 'Infinity', '-Infinity') THEN RETURN %2; END IF;")
                        .arg(p, literal(limitwords::notFinite(c)))
                 << QStringLiteral("IF NOT (%1 %2 %3 AND %1 <= %4) THEN RETURN %5; END IF;")
                        .arg(p, c.lowIncluded ? QStringLiteral(">=") : QStringLiteral(">"), number(c.low),
                             number(c.high), literal(limitwords::outOfRange(c)));
            break;
        case ValueType::Text:
            body << QStringLiteral("IF length(%1) > %2 THEN RETURN %3; END IF;")
                        .arg(p)
                        .arg(c.longest)
                        .arg(literal(limitwords::tooLong(c)))
                 << QStringLiteral("IF %1 ~ '[[:cntrl:]]' THEN RETURN %2; END IF;")
                        .arg(p, literal(limitwords::controlCharacter(c)));
            break;
        case ValueType::Time:
            body << QStringLiteral("IF %1 !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' "
                                   "THEN RETURN %2; END IF;")
                        .arg(p, literal(limitwords::unreadableTime(c)))
                 << QStringLiteral("BEGIN PERFORM %1::timestamptz; EXCEPTION WHEN others THEN RETURN %2; END;")
                        .arg(p, literal(limitwords::unreadableTime(c)));
            break;
        }
    }
    return QStringLiteral("CREATE OR REPLACE FUNCTION velmora.%1(%2) RETURNS text LANGUAGE plpgsql STABLE "
                          "SET search_path = pg_catalog, pg_temp AS $f$ BEGIN %3 RETURN NULL; END $f$")
        .arg(tableFunction(t.server, "rifiuto"), parameters(t), body.join(QLatin1Char(' ')));
}

// The functions of one synced table: its check, and the writes of the
// stations (insert, update, delete, revive, repair) and the
// administrator's putting back of a version the history keeps.
QStringList tableFunctions(const TableLayout& t)
{
    const QString table = QStringLiteral("velmora.") + t.server;
    const bool origin = !t.originColumn.isEmpty();
    const QStringList values = changed(t);
    QStringList every;
    for (const ColumnLayout& c : t.columns)
        every << c.name;
    const QString check = QStringLiteral("rifiuto := velmora.%1(%2); IF rifiuto IS NOT NULL THEN RETURN; END IF;")
                              .arg(tableFunction(t.server, "rifiuto"), joined(every, QStringLiteral("p_")));
    const QString history = QStringLiteral("INSERT INTO velmora.storia (tabella, uuid, versione, azione, riga, "
                                           "stazione) VALUES (%1, p_uuid, v.versione, '%2', to_jsonb(v), "
                                           "s.identita);")
                                .arg(literal(t.server));
    const QString head = QStringLiteral("CREATE OR REPLACE FUNCTION velmora.%1(p_uuid uuid%2, OUT versione bigint, "
                                        "OUT rifiuto text) LANGUAGE plpgsql %3 AS $f$ DECLARE s velmora.stazioni "
                                        ":= velmora.sessione(); v %4; o velmora.stazioni; BEGIN ");
    const auto function = [&](const char* name, const QString& more, const QString& body) {
        return head.arg(tableFunction(t.server, name), more, kDefiner, table) + body + QStringLiteral(" END $f$");
    };
    const QString all = parameters(t).isEmpty() ? QString() : QStringLiteral(", ") + parameters(t);
    // The columns and values of a new row.
    QStringList newColumns = {QStringLiteral("uuid"), QStringLiteral("stazione")};
    QStringList newValues = {QStringLiteral("p_uuid"), QStringLiteral("s.nome")};
    if (origin) {
        newColumns << QStringLiteral("origine") << t.originColumn;
        newValues << QStringLiteral("o.identita") << QStringLiteral("o.nome");
    }
    newColumns += values;
    for (const QString& v : values)
        newValues << QStringLiteral("p_") + v;
    const QString findOrigin =
        origin ? QStringLiteral("o := velmora.origine_di(s, p_%1);").arg(t.originColumn) : QStringLiteral("o := s;");
    const QString locked = QStringLiteral("SELECT * INTO v FROM %1 WHERE uuid = p_uuid FOR UPDATE;").arg(table);
    const QString same = values.isEmpty()
                             ? QStringLiteral("true")
                             : QStringLiteral("(%1) IS NOT DISTINCT FROM (%2)")
                                   .arg(joined(values, QStringLiteral("v.")), joined(values, QStringLiteral("p_")));
    const QString stamp = QStringLiteral("stazione = s.nome, modificato = now(), transazione = txid_current()");
    const QString set = values.isEmpty() ? QString() : QStringLiteral(", ") + assignments(values, QStringLiteral("p_"));

    QStringList statements{checkFunction(t)};
    statements << function(
        "inserisci", all,
        check
            + QStringLiteral(" o := s; INSERT INTO %1 AS t (%2) VALUES (%3) ON CONFLICT (uuid) DO NOTHING RETURNING "
                             "t.versione INTO versione;")
                  .arg(table, newColumns.join(QStringLiteral(", ")), newValues.join(QStringLiteral(", "))));
    statements << function("aggiorna", QStringLiteral(", p_versione bigint") + all,
                           check + locked
                               + QStringLiteral(" IF NOT FOUND OR v.eliminato OR v.versione <> p_versione THEN "
                                                "RETURN; END IF; IF %1 THEN versione := v.versione; RETURN; END IF; ")
                                     .arg(same)
                               + QString(history).arg(QStringLiteral("modificato"))
                               + QStringLiteral(" UPDATE %1 AS t SET versione = t.versione + 1, %2%3 WHERE t.uuid = "
                                                "p_uuid RETURNING t.versione INTO versione;")
                                     .arg(table, stamp, set));
    statements << function("elimina", QStringLiteral(", p_versione bigint"),
                           locked
                               + QStringLiteral(" IF NOT FOUND OR v.eliminato OR v.versione <> p_versione THEN "
                                                "RETURN; END IF; ")
                               + QString(history).arg(QStringLiteral("eliminato"))
                               + QStringLiteral(" UPDATE %1 AS t SET versione = t.versione + 1, eliminato = true, %2 "
                                                "WHERE t.uuid = p_uuid RETURNING t.versione INTO versione;")
                                     .arg(table, stamp));
    // A record this station deleted, whose row is here again.
    statements << function("ravviva", QStringLiteral(", p_versione bigint") + all,
                           check + locked
                               + QStringLiteral(" IF NOT FOUND OR NOT v.eliminato OR v.versione <> p_versione OR "
                                                "v.stazione <> s.nome THEN RETURN; END IF; ")
                               + QString(history).arg(QStringLiteral("ravvivato"))
                               + QStringLiteral(" UPDATE %1 AS t SET versione = t.versione + 1, eliminato = false, "
                                                "%2%3 WHERE t.uuid = p_uuid RETURNING t.versione INTO versione;")
                                     .arg(table, stamp, set));
    // After a restore: the version a station had of a record the server
    // lacks, or holds only in an older version.
    QStringList repairColumns = newColumns, repairValues = newValues;
    repairColumns << QStringLiteral("versione") << QStringLiteral("eliminato");
    repairValues << QStringLiteral("p_versione") << QStringLiteral("p_eliminato");
    statements << function(
        "ripara", QStringLiteral(", p_versione bigint, p_eliminato boolean") + all,
        check + locked
            + QStringLiteral(" IF NOT FOUND THEN %1 INSERT INTO %2 AS t (%3) VALUES (%4) RETURNING t.versione INTO "
                             "versione; INSERT INTO velmora.storia (tabella, uuid, versione, azione, stazione) "
                             "VALUES (%5, p_uuid, p_versione, CASE WHEN o.identita = s.identita THEN 'riparato' "
                             "ELSE 'riparato per un''altra stazione' END, s.identita); RETURN; END IF; IF v.versione "
                             ">= p_versione THEN versione := v.versione; RETURN; END IF; ")
                  .arg(findOrigin, table, repairColumns.join(QStringLiteral(", ")),
                       repairValues.join(QStringLiteral(", ")), literal(t.server))
            + QString(history).arg(QStringLiteral("riparato"))
            + QStringLiteral(" UPDATE %1 AS t SET versione = p_versione, eliminato = p_eliminato, %2%3 WHERE t.uuid "
                             "= p_uuid RETURNING t.versione INTO versione;")
                  .arg(table, stamp, set));
    // The administrator's: a version the history keeps, as the record's
    // next version (its station of origin unchanged).
    statements << QStringLiteral(
                      "CREATE OR REPLACE FUNCTION velmora.%1(h velmora.storia) RETURNS bigint LANGUAGE plpgsql SET "
                      "search_path = pg_catalog, pg_temp AS $f$ DECLARE v %2; r %2 := "
                      "jsonb_populate_record(NULL::%2, h.riga); n bigint; BEGIN SELECT * INTO v FROM %2 WHERE "
                      "uuid = h.uuid FOR UPDATE; IF NOT FOUND THEN RAISE EXCEPTION 'il record % non c''è più', "
                      "h.uuid; END IF; INSERT INTO velmora.storia (tabella, uuid, versione, azione, riga) VALUES "
                      "(%3, h.uuid, v.versione, 'rimesso', to_jsonb(v)); UPDATE %2 AS t SET versione = v.versione "
                      "+ 1, eliminato = r.eliminato, stazione = 'amministratore', modificato = now(), transazione = "
                      "txid_current()%4 WHERE t.uuid = h.uuid RETURNING t.versione INTO n; RETURN n; END $f$")
                      .arg(tableFunction(t.server, "rimetti"), table, literal(t.server),
                           values.isEmpty() ? QString()
                                            : QStringLiteral(", ") + assignments(values, QStringLiteral("r.")));
    return statements;
}

// The signatures of the functions a station may call.
QStringList stationFunctions()
{
    QStringList names = {QStringLiteral("velmora.stazione_registra(uuid, text, text, uuid)"),
                         QStringLiteral("velmora.identita_cluster()"), QStringLiteral("velmora.protetta()"),
                         QStringLiteral("velmora.rinnova_transazioni()")};
    for (const TableLayout& t : serverTables()) {
        const QString types = parameterTypes(t).isEmpty() ? QString() : QStringLiteral(", ") + parameterTypes(t);
        names << QStringLiteral("velmora.%1(uuid%2)").arg(tableFunction(t.server, "inserisci"), types)
              << QStringLiteral("velmora.%1(uuid, bigint%2)").arg(tableFunction(t.server, "aggiorna"), types)
              << QStringLiteral("velmora.%1(uuid, bigint)").arg(tableFunction(t.server, "elimina"))
              << QStringLiteral("velmora.%1(uuid, bigint%2)").arg(tableFunction(t.server, "ravviva"), types)
              << QStringLiteral("velmora.%1(uuid, bigint, boolean%2)").arg(tableFunction(t.server, "ripara"), types);
    }
    return names;
}

// The functions of the schema's version, made afresh (with the rights of
// every station admitted) after the schema is made or migrated, and at
// every check of the administrator.
QStringList functions()
{
    QStringList tables;
    for (const TableLayout& t : serverTables())
        tables << QStringLiteral("velmora.") + t.server;
    const QString readable =
        QStringLiteral("velmora.schema_versione, velmora.stazioni, ") + tables.join(QStringLiteral(", "));
    QStringList s;
    // Whether a role can go round the functions: a superuser, a role that
    // bypasses row security, the owner of the schema or of a table (or one
    // that may act as it), one that may write into a table or make objects
    // in the schema.
    s << QStringLiteral(
        "CREATE OR REPLACE FUNCTION velmora.aggira(p_ruolo name) RETURNS boolean LANGUAGE sql STABLE SET "
        "search_path = pg_catalog, pg_temp AS $f$ SELECT coalesce((SELECT r.rolsuper OR r.rolbypassrls FROM "
        "pg_roles r WHERE r.rolname = p_ruolo), false) OR pg_has_role(p_ruolo, (SELECT nspowner FROM "
        "pg_namespace WHERE nspname = 'velmora'), 'MEMBER') OR has_schema_privilege(p_ruolo, 'velmora', 'CREATE') "
        "OR EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
        "'velmora' AND c.relkind IN ('r', 'p') AND (pg_has_role(p_ruolo, c.relowner, 'MEMBER') OR "
        "has_table_privilege(p_ruolo, c.oid, 'INSERT, UPDATE, DELETE, TRUNCATE'))) $f$");
    // The station of the session: of its role, when the role is a station's;
    // of its registration, for a role that goes round the functions anyway.
    s << QStringLiteral(
        "CREATE OR REPLACE FUNCTION velmora.sessione() RETURNS velmora.stazioni LANGUAGE plpgsql STABLE SET "
        "search_path = pg_catalog, pg_temp AS $f$ DECLARE s velmora.stazioni; i uuid; BEGIN SELECT identita INTO i "
        "FROM velmora.stazioni_ruoli WHERE ruolo = session_user; IF NOT FOUND THEN IF NOT "
        "velmora.aggira(session_user) THEN RAISE EXCEPTION 'l''utente \"%\" non è una stazione dell''officina', "
        "session_user USING ERRCODE = '42501'; END IF; i := nullif(current_setting('velmora.stazione', true), "
        "'')::uuid; END IF; SELECT * INTO s FROM velmora.stazioni WHERE identita = i; IF NOT FOUND THEN RAISE "
        "EXCEPTION 'la stazione non si è registrata in questo collegamento' USING ERRCODE = '42501'; END IF; "
        "RETURN s; END $f$");
    // The station a piece comes from, by the name a station sent: the
    // sending station itself, or another one (made when the workshop does
    // not know it yet, as after a restore).
    s << QStringLiteral(
        "CREATE OR REPLACE FUNCTION velmora.origine_di(s velmora.stazioni, p_nome text) RETURNS velmora.stazioni "
        "LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$ DECLARE o velmora.stazioni; BEGIN IF "
        "p_nome IS NULL OR p_nome = '' OR p_nome = s.nome THEN RETURN s; END IF; SELECT * INTO o FROM "
        "velmora.stazioni WHERE nome = p_nome; IF NOT FOUND THEN INSERT INTO velmora.stazioni (identita, nome) "
        "VALUES (md5(random()::text || clock_timestamp()::text || p_nome)::uuid, p_nome) RETURNING * INTO o; END "
        "IF; RETURN o; END $f$");
    // A station's identity at its registration: the one its files carry when
    // no role holds it, else that of its name when no role holds it, else a
    // new one.
    s << QStringLiteral(
        "CREATE OR REPLACE FUNCTION velmora.identita_libera(p_identita uuid, p_nome text) RETURNS uuid LANGUAGE "
        "plpgsql SET search_path = pg_catalog, pg_temp AS $f$ DECLARE i uuid; libera boolean := p_identita IS NOT "
        "NULL AND NOT EXISTS (SELECT 1 FROM velmora.stazioni_ruoli r WHERE r.identita = p_identita); BEGIN IF "
        "libera AND EXISTS (SELECT 1 FROM velmora.stazioni s WHERE s.identita = p_identita) THEN RETURN "
        "p_identita; END IF; SELECT s.identita INTO i FROM velmora.stazioni s WHERE s.nome = p_nome AND NOT EXISTS "
        "(SELECT 1 FROM velmora.stazioni_ruoli r WHERE r.identita = s.identita); IF i IS NOT NULL THEN RETURN i; "
        "END IF; i := CASE WHEN libera THEN p_identita ELSE md5(random()::text || clock_timestamp()::text || "
        "p_nome)::uuid END; INSERT INTO velmora.stazioni (identita, nome) VALUES (i, p_nome) ON CONFLICT (nome) DO "
        "NOTHING; IF NOT FOUND THEN RAISE EXCEPTION 'il nome \"%\" è già di un''altra stazione', p_nome USING "
        "ERRCODE = '23505'; END IF; RETURN i; END $f$");
    // A station's registration at each connection: its identity (of its
    // role, or given now), its name (a new name follows the station's
    // pieces), the program it runs and the bookkeeping it uses; whether its
    // role is held to the functions, and the bookkeeping the server knew.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.stazione_registra(p_identita uuid, p_nome text, p_programma text, "
             "p_archivio uuid, OUT identita uuid, OUT protetta boolean, OUT archivio_precedente uuid, OUT "
             "nome_precedente text) LANGUAGE plpgsql %1 AS $f$ DECLARE r velmora.stazioni_ruoli; s "
             "velmora.stazioni; BEGIN IF p_nome IS NULL OR length(p_nome) = 0 OR length(p_nome) > 100 OR p_nome ~ "
             "'[[:cntrl:]]' THEN RAISE EXCEPTION 'il nome della stazione non è valido' USING ERRCODE = '22023'; END "
             "IF; PERFORM pg_advisory_xact_lock(%2); SELECT * INTO r FROM velmora.stazioni_ruoli WHERE ruolo = "
             "session_user; IF FOUND THEN protetta := NOT velmora.aggira(session_user); identita := r.identita; IF "
             "identita IS NULL THEN identita := velmora.identita_libera(p_identita, p_nome); UPDATE "
             "velmora.stazioni_ruoli SET identita = stazione_registra.identita WHERE ruolo = session_user; END IF; "
             "ELSIF velmora.aggira(session_user) THEN protetta := false; identita := "
             "velmora.identita_libera(p_identita, p_nome); ELSE RAISE EXCEPTION 'l''utente \"%\" non è una "
             "stazione dell''officina', session_user USING ERRCODE = '42501'; END IF; SELECT * INTO s FROM "
             "velmora.stazioni WHERE stazioni.identita = stazione_registra.identita; IF NOT FOUND THEN INSERT INTO "
             "velmora.stazioni (identita, nome) VALUES (stazione_registra.identita, p_nome) RETURNING * INTO s; END "
             "IF; nome_precedente := s.nome; archivio_precedente := s.archivio; IF s.nome <> p_nome THEN IF EXISTS "
             "(SELECT 1 FROM velmora.stazioni WHERE nome = p_nome) THEN RAISE EXCEPTION 'il nome \"%\" è già di "
             "un''altra stazione', p_nome USING ERRCODE = '23505'; END IF; UPDATE velmora.pezzi SET "
             "stazione_misura = p_nome WHERE origine = s.identita; END IF; UPDATE velmora.stazioni SET nome = "
             "p_nome, programma = p_programma, archivio = p_archivio, ultimo_collegamento = now() WHERE "
             "stazioni.identita = s.identita; PERFORM set_config('velmora.stazione', identita::text, false); END $f$")
             .arg(kDefiner)
             .arg(kRegisterLock);
    // The cluster's own identifier, for a station whose role may not read it.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.identita_cluster() RETURNS text LANGUAGE plpgsql %1 AS $f$ BEGIN "
             "RETURN (SELECT system_identifier::text FROM pg_control_system()); EXCEPTION WHEN "
             "insufficient_privilege THEN RETURN NULL; END $f$")
             .arg(kDefiner);
    // Whether the session's role is a station held to the functions.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.protetta() RETURNS boolean LANGUAGE sql STABLE %1 AS $f$ SELECT "
             "EXISTS (SELECT 1 FROM velmora.stazioni_ruoli WHERE ruolo = session_user) AND NOT "
             "velmora.aggira(session_user) $f$")
             .arg(kDefiner);
    // After a restore into another cluster: the rows whose transaction is
    // of that cluster (past any transaction of this one) get a transaction
    // of this one, so that horizons taken afterwards see every later change.
    QStringList renew;
    for (const QString& t : tables)
        renew << QStringLiteral("UPDATE %1 SET transazione = txid_current() WHERE transazione >= limite; GET "
                                "DIAGNOSTICS n = ROW_COUNT; righe := righe + n;")
                     .arg(t);
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.rinnova_transazioni(OUT righe bigint) LANGUAGE plpgsql %1 AS $f$ "
             "DECLARE limite bigint := txid_snapshot_xmax(txid_current_snapshot()); n bigint; BEGIN righe := 0; %2 "
             "IF righe > 0 THEN INSERT INTO velmora.riparazioni (stazione, righe) VALUES (nullif(current_setting("
             "'velmora.stazione', true), '')::uuid, righe); END IF; END $f$")
             .arg(kDefiner, renew.join(QLatin1Char(' ')));
    QStringList rimetti;
    for (const TableLayout& t : serverTables()) {
        s << tableFunctions(t);
        rimetti << QStringLiteral("WHEN %1 THEN versione := velmora.%2(h);")
                       .arg(literal(t.server), tableFunction(t.server, "rimetti"));
    }
    // The administrator's: puts back the version of a record that a row of
    // the history keeps.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.rimetti(p_numero bigint, OUT versione bigint) LANGUAGE plpgsql SET "
             "search_path = pg_catalog, pg_temp AS $f$ DECLARE h velmora.storia; BEGIN SELECT * INTO h FROM "
             "velmora.storia WHERE numero = p_numero; IF NOT FOUND OR h.riga IS NULL THEN RAISE EXCEPTION 'la storia "
             "non ha una versione al numero %', p_numero; END IF; CASE h.tabella %1 END CASE; END $f$")
             .arg(rimetti.join(QLatin1Char(' ')));
    // The administrator's: the rights of a station's role, and a role
    // admitted as a station or withdrawn.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.concedi(p_ruolo name) RETURNS void LANGUAGE plpgsql SET "
             "search_path = pg_catalog, pg_temp AS $f$ BEGIN EXECUTE format('REVOKE INSERT, UPDATE, DELETE, "
             "TRUNCATE, REFERENCES, TRIGGER ON ALL TABLES IN SCHEMA velmora FROM %I', p_ruolo); EXECUTE "
             "format('GRANT USAGE ON SCHEMA velmora TO %I', p_ruolo); EXECUTE format('GRANT SELECT ON %1 TO %I', "
             "p_ruolo); EXECUTE format('GRANT EXECUTE ON FUNCTION %2 TO %I', p_ruolo); END $f$")
             .arg(readable, stationFunctions().join(QStringLiteral(", ")));
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora.ammetti_stazione(p_ruolo name, OUT protetta boolean) LANGUAGE plpgsql "
             "SET search_path = pg_catalog, pg_temp AS $f$ BEGIN PERFORM pg_advisory_xact_lock(%1); IF NOT EXISTS "
             "(SELECT 1 "
             "FROM pg_roles WHERE rolname = p_ruolo) THEN RAISE EXCEPTION 'l''utente \"%\" non esiste', p_ruolo; END "
             "IF; "
             "INSERT INTO "
             "velmora.stazioni_ruoli (ruolo) VALUES (p_ruolo) ON CONFLICT (ruolo) DO NOTHING; PERFORM "
             "velmora.concedi(p_ruolo); protetta := NOT velmora.aggira(p_ruolo); END $f$")
             .arg(kRegisterLock);
    s << QStringLiteral(
        "CREATE OR REPLACE FUNCTION velmora.ritira_stazione(p_ruolo name) RETURNS void LANGUAGE plpgsql SET "
        "search_path = pg_catalog, pg_temp AS $f$ BEGIN DELETE FROM velmora.stazioni_ruoli WHERE ruolo = "
        "p_ruolo; IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_ruolo) THEN EXECUTE format('REVOKE ALL "
        "ON ALL TABLES IN SCHEMA velmora FROM %I', p_ruolo); EXECUTE format('REVOKE EXECUTE ON ALL FUNCTIONS "
        "IN SCHEMA velmora FROM %I', p_ruolo); EXECUTE format('REVOKE USAGE ON SCHEMA velmora FROM %I', "
        "p_ruolo); END IF; END $f$");
    // No one but the administrator writes into the tables or calls a
    // function the stations are not given.
    s << QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA velmora FROM PUBLIC")
      << QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA velmora FROM PUBLIC")
      << QStringLiteral("REVOKE ALL ON SCHEMA velmora FROM PUBLIC")
      << QStringLiteral("SELECT velmora.concedi(ruolo) FROM velmora.stazioni_ruoli WHERE ruolo IN (SELECT "
                        "rolname FROM pg_roles)");
    return s;
}

bool schemaThere(ServerLink& server)
{
    return server.value(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = 'velmora')"))
        .toBool();
}

int readVersion(ServerLink& server, QString* workshop)
{
    if (server.value(QStringLiteral("SELECT to_regclass('velmora.schema_versione') IS NOT NULL")).toBool() == false)
        return 0;
    QSqlQuery& query = server.run(QStringLiteral("SELECT versione, officina FROM velmora.schema_versione"));
    if (!query.next())
        return 0;
    if (workshop)
        *workshop = query.value(1).toString();
    return query.value(0).toInt();
}

const QString kAdminCommand = QStringLiteral("velmora --officina-verifica");

}  // namespace

int schemaVersion() { return int(migrations().size()); }

const std::vector<TableLayout>& serverTables()
{
    static const std::vector<TableLayout> tables = makeTables();
    return tables;
}

TableLayout serverTable(const QString& name)
{
    for (const TableLayout& t : serverTables())
        if (t.server == name)
            return t;
    return {};
}

QString tableFunction(const QString& table, const char* what)
{
    return QStringLiteral("%1_%2").arg(table, QString::fromLatin1(what));
}

qint64 tableLock(const QString& table)
{
    static const QStringList tables = {QStringLiteral("macchine"), QStringLiteral("rulli"),
                                       QStringLiteral("archimetri"), QStringLiteral("pezzi")};
    return kLockBase + 1 + tables.indexOf(table);
}

SchemaState prepareSchema(ServerLink& server, bool mayChange, int upTo)
{
    SchemaState state;
    const int known = upTo > 0 ? std::min(upTo, schemaVersion()) : schemaVersion();
    try {
        // The administrator: the owner of the schema, or of the database while
        // there is no schema.
        QSqlQuery& who = server.run(QStringLiteral(
            "SELECT pg_get_userbyid(o), o = (SELECT oid FROM pg_roles WHERE rolname = current_user) FROM (SELECT "
            "coalesce((SELECT nspowner FROM pg_namespace WHERE nspname = 'velmora'), (SELECT datdba FROM "
            "pg_database WHERE datname = current_database())) AS o) AS w"));
        if (who.next()) {
            state.owner = who.value(0).toString();
            state.admin = who.value(1).toBool();
        }
        const bool there = schemaThere(server);
        if (there && !state.admin
            && !server.value(QStringLiteral("SELECT has_schema_privilege('velmora', 'USAGE')")).toBool()) {
            state.outcome = SchemaState::Outcome::Refused;
            state.detail = QStringLiteral("l'utente non è una stazione dell'officina: l'amministratore lo ammette "
                                          "(doc/workshop.md)");
            return state;
        }
        state.version = there ? readVersion(server, &state.workshop) : 0;
        if (state.version > known) {
            state.outcome = SchemaState::Outcome::Newer;
            return state;
        }
        if (state.version == known && !(state.admin && mayChange)) {
            state.outcome = SchemaState::Outcome::Ready;
            return state;
        }
        if (!state.admin || !mayChange) {
            state.outcome = state.version == 0 ? SchemaState::Outcome::Missing : SchemaState::Outcome::Older;
            state.detail = state.version == 0
                               ? QStringLiteral("lo schema dell'officina non c'è ancora: lo crea l'amministratore "
                                                "(utente \"%1\") con %2")
                                     .arg(state.owner, kAdminCommand)
                               : QStringLiteral("lo schema del server è alla versione %1, il programma usa la %2: lo "
                                                "aggiorna l'amministratore (utente \"%3\") con %4")
                                     .arg(state.version)
                                     .arg(known)
                                     .arg(state.owner, kAdminCommand);
            return state;
        }
        // The lock is taken before the transaction begins, so that the
        // transaction sees what a check that held it before has made.
        server.run(QStringLiteral("SELECT pg_advisory_lock(?)"), {kSchemaLock});
        const auto unlock = qScopeGuard([&server] {
            try {
                server.run(QStringLiteral("SELECT pg_advisory_unlock(?)"), {kSchemaLock});
            } catch (const ServerFailure&) {
                // The server lets go of it with the connection.
            }
        });
        int found = 0;
        server.transaction(QStringLiteral("BEGIN"), [&] {
            // Another check may have done it while this one waited.
            found = readVersion(server, &state.workshop);
            if (found > known)
                return;
            if (found == 0) {
                server.run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS velmora"));
                server.run(QStringLiteral("CREATE TABLE velmora.schema_versione (versione integer NOT NULL, "
                                          "officina uuid NOT NULL)"));
                state.workshop = QUuid::createUuid().toString(QUuid::WithoutBraces);
                server.run(QStringLiteral("INSERT INTO velmora.schema_versione VALUES (0, ?)"), {state.workshop});
            }
            const std::vector<QStringList> steps = migrations();
            for (int v = found; v < known; ++v)
                for (const QString& statement : steps[std::size_t(v)])
                    server.run(statement);
            server.run(QStringLiteral("UPDATE velmora.schema_versione SET versione = ?"), {known});
            // An older program's schema keeps the ways of that program.
            if (known == schemaVersion())
                for (const QString& statement : functions())
                    server.run(statement);
        });
        if (found > known) {
            state.version = found;
            state.outcome = SchemaState::Outcome::Newer;
            return state;
        }
        state.outcome = found == 0       ? SchemaState::Outcome::Created
                        : found == known ? SchemaState::Outcome::Ready
                                         : SchemaState::Outcome::Migrated;
        state.from = found;
        state.version = known;
    } catch (const ServerFailure& failure) {
        if (failure.lost)
            throw;
        state.outcome = SchemaState::Outcome::Failed;
        state.detail = failure.detail;
    }
    return state;
}
