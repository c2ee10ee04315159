// Transactions as sessions hold them: the journal grows by the records a
// statement changed (not by the table), each session has its own
// transaction, and a session that ends with one open can roll it back.

#include "kestrel/sql/statements/transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/sql/statements/statement_context.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel::test {
namespace {

constexpr int kRows = 1000;

class TransactionTest : public ::testing::Test {
 protected:
  TransactionTest() {
    other_.SetSessionName("TX_OTHER");
    Run("CREATE TABLE TX_BIG (ID INTEGER, VAL INTEGER, PRIMARY KEY (ID))");
    for (int i = 0; i < kRows; ++i) {
      Run("INSERT INTO TX_BIG VALUES (" + std::to_string(i) + ", 0)");
    }
  }
  ~TransactionTest() override {
    RollbackOpenTransaction("");
    RollbackOpenTransaction("TX_OTHER");
    TKestrelTable table;
    table.SetTableName("TX_BIG");
    if (table.Exists()) {
      table.DeleteTable();
    }
  }

  static int64_t Run(const std::string& sql, const std::string& session = "") {
    TKestrelLocalSQLProcessor processor("", session, false, true);
    processor.Parse(sql);
    processor.Execute(true);
    return processor.RowsAffected();
  }
  static int64_t Number(const std::string& sql) {
    TKestrelLocalSQLProcessor processor("", "", false, true);
    processor.Parse(sql);
    processor.Execute(true);
    bool readOnly = true;
    std::unique_ptr<TKestrelLocalCursor> cursor = processor.ResultCursor(readOnly);
    EXPECT_NE(cursor, nullptr);
    return cursor->FieldValue(cursor->Projection().front()).AsLargeInt();
  }
  static TKestrelTransaction* Journal(const std::string& session = "") {
    return FindTransaction(MakeStatementContext("", session, true, false, nullptr, nullptr));
  }

  TKestrelSession other_{"TxOther"};
};

TEST_F(TransactionTest, TheJournalHoldsTheChangedRecordsOnly) {
  Run("START TRANSACTION");
  ASSERT_NE(Journal(), nullptr);
  EXPECT_EQ(Journal()->EntryCount(), 0u);
  struct Step {
    const char* sql;
    int64_t affected;
    std::size_t entries;  // after the step
  };
  const Step steps[] = {
      {"UPDATE TX_BIG SET VAL = 1 WHERE ID = 500", 1, 1},
      {"DELETE FROM TX_BIG WHERE ID = 7", 1, 2},
      {"INSERT INTO TX_BIG VALUES (5000, 5)", 1, 3},
      {"UPDATE TX_BIG SET VAL = VAL + 1 WHERE ID >= 10 AND ID < 20", 10, 13},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Run(step.sql), step.affected) << step.sql;
    EXPECT_EQ(Journal()->EntryCount(), step.entries) << step.sql;
  }
  // A statement that fails adds nothing.
  EXPECT_THROW(Run("INSERT INTO TX_BIG VALUES (500, 0)"), EKestrelException);
  EXPECT_EQ(Journal()->EntryCount(), 13u);
  Run("ROLLBACK");
  EXPECT_EQ(Journal(), nullptr);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows);
  EXPECT_EQ(Number("SELECT SUM(VAL) FROM TX_BIG"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG WHERE ID = 7"), 1);
}

TEST_F(TransactionTest, EachSessionHasItsOwnTransaction) {
  Run("START TRANSACTION");
  Run("UPDATE TX_BIG SET VAL = 1 WHERE ID = 1");
  // The other session shares the table and sees the change at once, but
  // has no transaction to end until it starts its own.
  EXPECT_EQ(Number("SELECT VAL FROM TX_BIG WHERE ID = 1"), 1);
  try {
    Run("ROLLBACK", "TX_OTHER");
    ADD_FAILURE() << "ROLLBACK without a transaction";
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.NativeError(), 10924);
  }
  // Its COMMIT has nothing to end and leaves this session's transaction open.
  Run("COMMIT", "TX_OTHER");
  EXPECT_NE(Journal(), nullptr);
  Run("START TRANSACTION", "TX_OTHER");
  Run("UPDATE TX_BIG SET VAL = 2 WHERE ID = 2", "TX_OTHER");
  Run("COMMIT", "TX_OTHER");
  Run("ROLLBACK");
  EXPECT_EQ(Number("SELECT VAL FROM TX_BIG WHERE ID = 1"), 0);
  EXPECT_EQ(Number("SELECT VAL FROM TX_BIG WHERE ID = 2"), 2);
}

TEST_F(TransactionTest, AnOpenTransactionIsRolledBackForAnEndingSession) {
  EXPECT_FALSE(RollbackOpenTransaction("TX_OTHER"));
  EXPECT_FALSE(RollbackOpenTransaction("NO_SUCH_SESSION"));
  Run("START TRANSACTION", "TX_OTHER");
  Run("DELETE FROM TX_BIG WHERE ID < 100", "TX_OTHER");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows - 100);
  EXPECT_TRUE(RollbackOpenTransaction("TX_OTHER"));
  EXPECT_EQ(Journal("TX_OTHER"), nullptr);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG WHERE ID < 100"), 100);
}

// A table another session's component dropped cannot be put back: the
// ROLLBACK says so, and the transaction has ended all the same.
TEST_F(TransactionTest, ARollbackThatCannotUndoEverythingSaysSoAndEnds) {
  Run("START TRANSACTION");
  Run("UPDATE TX_BIG SET VAL = 1 WHERE ID = 1");
  TKestrelTable table;
  table.SetTableName("TX_BIG");
  table.DeleteTable();
  EXPECT_THROW(Run("ROLLBACK"), EKestrelException);
  EXPECT_EQ(Journal(), nullptr);
  EXPECT_NO_THROW(Run("START TRANSACTION"));
}

// Another session's table management would leave the journal naming
// records and fields that are no longer there (a restructure renumbers the
// records, a dropped column shifts the fields, a replaced table is another
// table): it is refused while a transaction has changed the table, and
// allowed again once the transaction ends.
TEST_F(TransactionTest, OtherSessionsCannotRedefineATableAnOpenTransactionChanged) {
  Run("CREATE INDEX TX_BIG_VAL ON TX_BIG (VAL)");
  Run("START TRANSACTION");
  Run("DELETE FROM TX_BIG WHERE ID = 3");
  Run("UPDATE TX_BIG SET VAL = 9 WHERE ID = 500");
  Run("INSERT INTO TX_BIG VALUES (5000, 5)");
  const char* const definitions[] = {
      "ALTER TABLE TX_BIG ADD (EXTRA INTEGER)",
      "ALTER TABLE TX_BIG MODIFY (VAL INTEGER MAXVALUE 100)",
      "ALTER TABLE TX_BIG DROP COLUMN VAL",
      "ALTER TABLE TX_BIG RENAME TO TX_MOVED",
      "RENAME TABLE TX_BIG TO TX_MOVED",
      "CREATE INDEX TX_BIG_VAL2 ON TX_BIG (VAL, ID)",
      "DROP INDEX TX_BIG.TX_BIG_VAL",
      "DROP TABLE TX_BIG",
  };
  for (const char* sql : definitions) {
    try {
      Run(sql, "TX_OTHER");
      ADD_FAILURE() << "allowed: " << sql;
    } catch (const EKestrelException& error) {
      EXPECT_EQ(error.NativeError(), 10927) << sql << ": " << error.what();
    }
  }
  Run("ROLLBACK");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows);
  EXPECT_EQ(Number("SELECT SUM(VAL) FROM TX_BIG"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG WHERE ID = 3"), 1);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG WHERE VAL = 0"), kRows);
  // The transaction has ended: the table is the other session's to change.
  EXPECT_NO_THROW(Run("ALTER TABLE TX_BIG ADD (EXTRA INTEGER)", "TX_OTHER"));
  EXPECT_NO_THROW(Run("DROP INDEX TX_BIG.TX_BIG_VAL", "TX_OTHER"));
}

// Rows another session inserted while a transaction was open stay after
// its ROLLBACK, and so do the auto-increment values they took: the counter
// goes back no lower than the highest value still stored.
TEST_F(TransactionTest, ARollbackKeepsTheAutoIncrementValuesOfOtherSessions) {
  Run("CREATE TABLE TX_AUTO (ID AUTOINC, NAME VARCHAR(10), PRIMARY KEY (ID))");
  Run("INSERT INTO TX_AUTO (NAME) VALUES ('first')");
  Run("START TRANSACTION");
  Run("INSERT INTO TX_AUTO (NAME) VALUES ('mine')");
  Run("INSERT INTO TX_AUTO (NAME) VALUES ('theirs')", "TX_OTHER");
  Run("ROLLBACK");
  EXPECT_EQ(Number("SELECT ID FROM TX_AUTO WHERE NAME = 'theirs'"), 3);
  EXPECT_NO_THROW(Run("INSERT INTO TX_AUTO (NAME) VALUES ('next1')", "TX_OTHER"));
  EXPECT_NO_THROW(Run("INSERT INTO TX_AUTO (NAME) VALUES ('next2')", "TX_OTHER"));
  EXPECT_EQ(Number("SELECT ID FROM TX_AUTO WHERE NAME = 'next1'"), 4);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_AUTO"), 4);
  // Alone, a rollback puts the counter back as it was at START.
  Run("START TRANSACTION");
  Run("INSERT INTO TX_AUTO (NAME) VALUES ('gone')");
  Run("ROLLBACK");
  Run("INSERT INTO TX_AUTO (NAME) VALUES ('after')");
  EXPECT_EQ(Number("SELECT ID FROM TX_AUTO WHERE NAME = 'after'"), 6);
  Run("DROP TABLE TX_AUTO");
}

// A record an open transaction inserted or updated is its own until it
// ends: another session's UPDATE or DELETE that would touch it is refused
// whole, so the ROLLBACK neither undoes that session's change nor deletes
// a record of its own that took the freed record ID. Other records stay
// free to change.
TEST_F(TransactionTest, OtherSessionsCannotChangeRecordsAnOpenTransactionChanged) {
  Run("START TRANSACTION");
  Run("INSERT INTO TX_BIG VALUES (5000, 5)");
  Run("UPDATE TX_BIG SET VAL = 1 WHERE ID = 1");
  const char* const changes[] = {
      "DELETE FROM TX_BIG WHERE ID = 5000",
      "UPDATE TX_BIG SET VAL = 2 WHERE ID = 1",
      "UPDATE TX_BIG SET VAL = 3 WHERE ID < 10",
      "DELETE FROM TX_BIG WHERE ID >= 4000",
  };
  for (const char* sql : changes) {
    try {
      Run(sql, "TX_OTHER");
      ADD_FAILURE() << "allowed: " << sql;
    } catch (const EKestrelException& error) {
      EXPECT_EQ(error.NativeError(), 10677) << sql << ": " << error.what();
    }
  }
  Run("INSERT INTO TX_BIG VALUES (6000, 6)", "TX_OTHER");
  Run("UPDATE TX_BIG SET VAL = 7 WHERE ID = 2", "TX_OTHER");
  Run("DELETE FROM TX_BIG WHERE ID = 3", "TX_OTHER");
  Run("ROLLBACK");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG WHERE ID = 5000"), 0);
  EXPECT_EQ(Number("SELECT VAL FROM TX_BIG WHERE ID = 6000"), 6);
  EXPECT_EQ(Number("SELECT VAL FROM TX_BIG WHERE ID = 2"), 7);
  EXPECT_EQ(Number("SELECT SUM(VAL) FROM TX_BIG"), 13);
  // Once the transaction has ended its records are free again.
  EXPECT_EQ(Run("UPDATE TX_BIG SET VAL = 0 WHERE ID < 10", "TX_OTHER"), 9);
}

// A unique key an open transaction freed (by a DELETE, or an UPDATE of
// the key) must be there for its ROLLBACK to put back: another session's
// INSERT, or UPDATE of a key column, into that table waits for the
// transaction's end. Its other changes stay free.
TEST_F(TransactionTest, OtherSessionsCannotTakeAUniqueKeyAnOpenTransactionFreed) {
  Run("START TRANSACTION");
  Run("DELETE FROM TX_BIG WHERE ID = 5");
  Run("UPDATE TX_BIG SET ID = 5006 WHERE ID = 6");
  const char* const changes[] = {
      "INSERT INTO TX_BIG VALUES (5, 50)",
      "INSERT INTO TX_BIG VALUES (6, 60)",
      "UPDATE TX_BIG SET ID = 6 WHERE ID = 7",
  };
  for (const char* sql : changes) {
    try {
      Run(sql, "TX_OTHER");
      ADD_FAILURE() << "allowed: " << sql;
    } catch (const EKestrelException& error) {
      EXPECT_EQ(error.NativeError(), 10677) << sql << ": " << error.what();
    }
  }
  Run("UPDATE TX_BIG SET VAL = 8 WHERE ID = 8", "TX_OTHER");
  EXPECT_NO_THROW(Run("ROLLBACK"));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG WHERE ID >= 5 AND ID <= 7"), 3);
  EXPECT_EQ(Number("SELECT SUM(VAL) FROM TX_BIG"), 8);
  // A transaction that only inserted and changed other columns frees no key.
  Run("START TRANSACTION");
  Run("INSERT INTO TX_BIG VALUES (5000, 0)");
  Run("UPDATE TX_BIG SET VAL = 0 WHERE ID = 8");
  EXPECT_NO_THROW(Run("INSERT INTO TX_BIG VALUES (6000, 0)", "TX_OTHER"));
  Run("COMMIT");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TX_BIG"), kRows + 2);
}

}  // namespace
}  // namespace kestrel::test
