/*
 * Keeps the desk's uploads and their findings in one SQLite database. The constructor opens the
 * connection, sets its durability and creates the tables. Add then writes an upload with its
 * findings, Apply later rewrites where it stands, and the queries turn rows back into Submission
 * and Finding values. The public calls share the single connection and hold mutex_ for their whole
 * length, so a statement or transaction of one thread never mixes with another's. SQLite failures
 * found while preparing or stepping a statement leave as std::runtime_error, and an open
 * Transaction then rolls back.
 */
#include "intake/submission_journal.h"

#include <sqlite3.h>

#include <ctime>
#include <stdexcept>
#include <utility>

namespace corvane {

namespace {

// Run at each opening, so it must do nothing to tables that exist; a column added here does not
// reach a journal made earlier. AUTOINCREMENT keeps a receipt number from being given twice, even
// after its row is deleted. The index serves the lookup in PlacedOf.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS submission (
  receipt INTEGER PRIMARY KEY AUTOINCREMENT,
  received INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  size INTEGER NOT NULL,
  store_name TEXT NOT NULL UNIQUE,
  callsign TEXT NOT NULL,
  locator TEXT NOT NULL,
  section TEXT NOT NULL,
  category TEXT NOT NULL,
  band TEXT NOT NULL,
  qso_lines INTEGER NOT NULL,
  problems INTEGER NOT NULL,
  warnings INTEGER NOT NULL,
  placing TEXT NOT NULL,
  band_file TEXT NOT NULL,
  note TEXT NOT NULL,
  replaced INTEGER
);
CREATE TABLE IF NOT EXISTS finding (
  receipt INTEGER NOT NULL REFERENCES submission(receipt),
  seq INTEGER NOT NULL,
  line INTEGER NOT NULL,
  severity TEXT NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL,
  more INTEGER NOT NULL,
  PRIMARY KEY (receipt, seq)
);
CREATE INDEX IF NOT EXISTS submission_station ON submission(callsign, band, placing);
)";

// RowOf reads these columns by position, from 0 for receipt to 16 for replaced: a change of order
// here needs the same change there.
constexpr const char* kColumns =
    "receipt, received, sha256, size, store_name, callsign, locator, section, category, band, "
    "qso_lines, problems, warnings, placing, band_file, note, replaced";

// One prepared statement, finalised when it goes.
class Statement {
 public:
  // When preparing fails SQLite leaves st_ null, so nothing is left to finalise although the
  // destructor does not run after a throw.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while the columns read by Int, IsNull and Text count from 0.
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once; callers bind temporaries that are gone
    // before Step runs.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindNull(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Throwing here keeps a loop over Step from taking a failure for the end of the rows.
    throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db_));
  }
  int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    // The length is asked after the text, since it is the conversion to text that settles it. An
    // SQL NULL gives an empty string.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Needs a query over kColumns whose last Step returned true.
Submission RowOf(const Statement& q) {
  Submission s;
  s.receipt = ReceiptNumber{q.Int(0)};
  s.received = UtcSeconds{q.Int(1)};
  s.sha256 = q.Text(2);
  s.size = static_cast<uint64_t>(q.Int(3));
  s.storeName = q.Text(4);
  s.callsign = q.Text(5);
  s.locator = q.Text(6);
  s.section = q.Text(7);
  s.category = q.Text(8);
  s.band = q.Text(9);
  s.qsoLines = static_cast<int>(q.Int(10));
  s.problems = q.Int(11);
  s.warnings = q.Int(12);
  // An unknown word in the column reads as Unplaced instead of making the whole query fail.
  s.placing = PlacingOfName(q.Text(13)).value_or(Placing::Unplaced);
  s.bandFile = q.Text(14);
  s.note = q.Text(15);
  // Int gives 0 for NULL, so the test is what tells "replaced nothing" from a receipt number.
  if (!q.IsNull(16)) s.replaced = ReceiptNumber{q.Int(16)};
  return s;
}

}  // namespace

// These words are stored in the journal and matched in queries: changing one orphans the rows
// already written with it.
const char* PlacingName(Placing p) {
  switch (p) {
    case Placing::Pending:
      return "pending";
    case Placing::Placed:
      return "placed";
    case Placing::Superseded:
      return "superseded";
    case Placing::Unplaced:
      return "unplaced";
    case Placing::Same:
      return "same";
    case Placing::Late:
      return "late";
  }
  return "unplaced";
}

// Searches through PlacingName, so each word stands in one place. A new Placing must join this
// list too, or RowOf reads its rows as Unplaced.
std::optional<Placing> PlacingOfName(const std::string& name) {
  for (Placing p : {Placing::Pending, Placing::Placed, Placing::Superseded, Placing::Unplaced,
                    Placing::Same, Placing::Late})
    if (name == PlacingName(p)) return p;
  return std::nullopt;
}

// For example, 0 gives "1970-01-01 00:00:00 UTC".
std::string UtcText(UtcSeconds t) {
  const std::time_t tt = static_cast<std::time_t>(t.value);
  std::tm utc{};
  ::gmtime_r(&tt, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

SubmissionJournal::SubmissionJournal(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; the
    // text is copied first because closing frees it.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open the journal " + path + ": " + why);
  }
  // The destructor does not run when a constructor throws, so the connection is closed here.
  try {
    // A row committed is on disk before the receipt shows it.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    // SQLite leaves foreign keys unchecked unless each connection asks for them.
    Exec("PRAGMA foreign_keys=ON");
    // Waits up to ten seconds for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db_, 10000);
    Exec(kSchema);
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

SubmissionJournal::~SubmissionJournal() {
  sqlite3_close(db_);
}

void SubmissionJournal::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string why = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw std::runtime_error("journal: " + why);
  }
}

namespace {

// A transaction rolled back unless committed, so that a failure half way leaves no trace.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before
  // anything is changed.
  explicit Transaction(sqlite3* db) : db_(db) { Run("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    Run("COMMIT");
    // Set only after COMMIT succeeded: if it throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  void Run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  bool done_ = false;
};

}  // namespace

// The upload's own replaced field is not stored, the column starting as NULL; only Apply fills it.
ReceiptNumber SubmissionJournal::Add(const Submission& s, const std::vector<Finding>& findings) {
  std::lock_guard lock(mutex_);
  Transaction t(db_);
  Statement insert(db_,
                   "INSERT INTO submission (received, sha256, size, store_name, callsign, locator, "
                   "section, category, band, qso_lines, problems, warnings, placing, band_file, "
                   "note, replaced) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL)");
  insert.Bind(1, s.received.value)
      .Bind(2, s.sha256)
      .Bind(3, static_cast<int64_t>(s.size))
      .Bind(4, s.storeName)
      .Bind(5, s.callsign)
      .Bind(6, s.locator)
      .Bind(7, s.section)
      .Bind(8, s.category)
      .Bind(9, s.band)
      .Bind(10, s.qsoLines)
      .Bind(11, s.problems)
      .Bind(12, s.warnings)
      .Bind(13, std::string(PlacingName(s.placing)))
      .Bind(14, s.bandFile)
      .Bind(15, s.note);
  insert.Step();
  // Read before the findings go in, as their inserts would change the last row id. They also need
  // the number for their foreign key.
  const ReceiptNumber receipt{sqlite3_last_insert_rowid(db_)};
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    Statement one(db_,
                  "INSERT INTO finding (receipt, seq, line, severity, kind, text, more) VALUES "
                  "(?,?,?,?,?,?,?)");
    one.Bind(1, receipt.value)
        .Bind(2, static_cast<int64_t>(i))
        .Bind(3, f.line)
        .Bind(4, std::string(f.severity == Severity::Problem ? "problem" : "warning"))
        .Bind(5, f.kind)
        .Bind(6, f.text)
        .Bind(7, f.more);
    one.Step();
  }
  t.Commit();
  return receipt;
}

// A newly placed log and the one it supersedes are changed together, so no reader sees just one of
// the two. A receipt with no row changes nothing and raises no error.
void SubmissionJournal::Apply(const std::vector<PlacingChange>& changes) {
  std::lock_guard lock(mutex_);
  Transaction t(db_);
  for (const PlacingChange& c : changes) {
    Statement q(db_,
                "UPDATE submission SET placing = ?, band_file = ?, note = ? WHERE receipt = ?");
    q.Bind(1, std::string(PlacingName(c.placing))).Bind(2, c.bandFile).Bind(3, c.note);
    q.Bind(4, c.receipt.value).Step();
    // Without a value the column keeps what it had, so a later change of placing does not wipe the
    // link to the replaced upload.
    if (!c.replaced) continue;
    Statement r(db_, "UPDATE submission SET replaced = ? WHERE receipt = ?");
    r.Bind(1, c.replaced->value).Bind(2, c.receipt.value).Step();
  }
  t.Commit();
}

std::optional<Submission> SubmissionJournal::Get(ReceiptNumber r) {
  std::lock_guard lock(mutex_);
  Statement q(db_, std::string("SELECT ") + kColumns + " FROM submission WHERE receipt = ?");
  q.Bind(1, r.value);
  if (!q.Step()) return std::nullopt;
  return RowOf(q);
}

std::vector<Submission> SubmissionJournal::All() {
  std::lock_guard lock(mutex_);
  Statement q(db_, std::string("SELECT ") + kColumns + " FROM submission ORDER BY receipt");
  std::vector<Submission> rows;
  while (q.Step()) rows.push_back(RowOf(q));
  return rows;
}

std::vector<Submission> SubmissionJournal::Pending() {
  std::lock_guard lock(mutex_);
  // The order matters to PlaceSome, which takes the first upload of a station and band and defers
  // the later ones.
  Statement q(db_, std::string("SELECT ") + kColumns +
                       " FROM submission WHERE placing = ? ORDER BY receipt");
  q.Bind(1, std::string(PlacingName(Placing::Pending)));
  std::vector<Submission> rows;
  while (q.Step()) rows.push_back(RowOf(q));
  return rows;
}

std::vector<Finding> SubmissionJournal::FindingsOf(ReceiptNumber r) {
  std::lock_guard lock(mutex_);
  Statement q(db_,
              "SELECT line, severity, kind, text, more FROM finding WHERE receipt = ? ORDER BY "
              "seq");
  q.Bind(1, r.value);
  std::vector<Finding> findings;
  while (q.Step()) {
    Finding f;
    f.line = static_cast<int>(q.Int(0));
    // Any word but "warning" reads as a Problem, the graver of the two.
    f.severity = q.Text(1) == "warning" ? Severity::Warning : Severity::Problem;
    f.kind = q.Text(2);
    f.text = q.Text(3);
    f.more = q.Int(4);
    findings.push_back(std::move(f));
  }
  return findings;
}

// If several are placed, the highest receipt wins: with 12 and 15 placed and 20 as `except`, it
// gives 15.
std::optional<Submission> SubmissionJournal::PlacedOf(const std::string& callsign,
                                                      const std::string& band,
                                                      ReceiptNumber except) {
  std::lock_guard lock(mutex_);
  Statement q(db_, std::string("SELECT ") + kColumns +
                       " FROM submission WHERE callsign = ? AND band = ? AND placing = ? AND "
                       "receipt != ? ORDER BY receipt DESC LIMIT 1");
  q.Bind(1, callsign).Bind(2, band).Bind(3, std::string(PlacingName(Placing::Placed)));
  q.Bind(4, except.value);
  if (!q.Step()) return std::nullopt;
  return RowOf(q);
}

}  // namespace corvane
