/*
 * Gives the message formats and native codes that the components pass to EKestrelException. A
 * message with %s or %d takes its arguments in order, and each message pairs with the code of the
 * matching name, as kFieldNotFound does with kErrFieldNotFound.
 */
#pragma once
// The messages and native error codes of the dataset components. Codes of
// the 40000 range are the components' own; the query's three codes are
// those its callers already know.

namespace kestrel {

// The %s in these session messages takes the session name.
inline constexpr const char* kDuplicateSessionName = "Duplicate session name '%s'";
inline constexpr const char* kSessionNameMissing = "Session name missing";
inline constexpr const char* kInvalidSessionName = "Invalid session name '%s'";
inline constexpr const char* kSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* kAutoSessionNameOn =
    "Cannot modify SessionName while AutoSessionName is enabled";
inline constexpr const char* kAutoSessionNameMany =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
inline constexpr const char* kAutoSessionNameOther =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName "
    "enabled";
inline constexpr const char* kEngineNotInitialized = "Database Engine is not initialized";
inline constexpr const char* kDatabaseOpenError = "Database open error";
inline constexpr const char* kDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* kDatabaseNameMissing = "Database name missing";
inline constexpr const char* kDatabaseReadOnly = "Error - database is in read only mode";

inline constexpr const char* kDataSetNotOpened = "Dataset is not opened";
inline constexpr const char* kDataSetNotEditing = "Dataset is not in insert or edit mode";
inline constexpr const char* kDataSetReadOnlyMode = "Dataset is in read only mode";
// Worded apart from kDataSetNotEditing and raised with its own code, 40023 rather than 40021.
inline constexpr const char* kNotInEditMode = "Dataset not in edit or insert mode";
inline constexpr const char* kUpdateTemporary = "Cannot update record in temporary mode";
inline constexpr const char* kDeleteTemporaryText = "Cannot delete record in temporary mode";
inline constexpr const char* kDeleteFailedText = "Error deleting record";
inline constexpr const char* kCannotRetrieveRecord = "Cannot retreive record";
inline constexpr const char* kCannotFindIndex = "Cannot find index %s";
inline constexpr const char* kFieldNotInIndex = "Field %s is not in the current index";
inline constexpr const char* kCannotCreateTableHandle = "Error creating table handle";
inline constexpr const char* kCannotCreateCursor = "Error - cannot create cursor";
inline constexpr const char* kMissingTableName = "Missing TableName property";
inline constexpr const char* kDataSetIsOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* kFieldNotFound = "Field '%s' not found";
inline constexpr const char* kNoSQLStatement = "No SQL statement available";
inline constexpr const char* kBlobReadOnlyStream = "Cannot write to read only stream";
// Takes the value, the field name and the size, in that order: for example, the value abcdef for
// field code of size 4.
inline constexpr const char* kValueDoesNotFit = "Value '%s' does not fit field '%s' of size %d";

// An unscoped enum over int, so a code converts to int implicitly. The values are grouped rather
// than contiguous: sessions 40001 to 40006, databases 40010 to 40013, datasets from 40020 on.
enum TKestrelComponentError : int {
  kErrDuplicateSessionName = 40001,
  kErrSessionNameMissing = 40002,
  kErrInvalidSessionName = 40003,
  kErrSessionActive = 40004,
  // The three AutoSessionName messages all share this one code.
  kErrAutoSessionName = 40005,
  kErrEngineNotInitialized = 40006,
  kErrDatabaseOpenError = 40010,
  kErrDatabaseOpen = 40011,
  kErrDatabaseNameMissing = 40012,
  kErrDatabaseReadOnly = 40013,
  kErrDataSetNotOpened = 40020,
  kErrDataSetNotEditing = 40021,
  kErrDataSetReadOnly = 40022,
  kErrNotInEditMode = 40023,
  kErrUpdateTemporary = 40024,
  // These two delete codes are negative and lie outside the 40000 range: -10 for temporary mode
  // and -3 for a failed delete.
  kErrDeleteTemporary = -10,
  kErrDeleteFailed = -3,
  kErrPostFailed = 40025,
  kErrCannotRetrieveRecord = 40026,
  kErrCannotFindIndex = 40027,
  kErrFieldNotInIndex = 40028,
  kErrCannotCreateTableHandle = 40029,
  kErrCannotCreateCursor = 40030,
  kErrMissingTableName = 40031,
  kErrDataSetIsOpen = 40032,
  kErrCircularDataLink = 40033,
  kErrFieldNotFound = 40034,
  kErrBlobReadOnly = 40035,
  kErrValueDoesNotFit = 40036,
  // Together with the two negative delete codes, these three query codes are the only values below
  // 40000.
  kErrQueryOpen = 30141,
  kErrNoSQLPrepare = 30142,
  kErrNoSQLExecute = 20034,
};

}  // namespace kestrel
