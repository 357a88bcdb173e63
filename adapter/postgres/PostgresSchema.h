// The schema a database must have for the server backend: the version that
// adapter/postgres/schema/ leads to.
#pragma once

#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

// The oldest schema version that the reads understand.  Every version from
// it to kSchemaVersion is read alike; only writers (the load and import
// tools) bring a database to the newest with ApplySchemaSteps.
constexpr int kOldestSchemaVersion = 1;

// The database's schema version; 0 when it has no historian schema at all.
int ReadSchemaVersion(PostgresSession& rSession);

// Throws FileLoadException when the database has no historian schema or one
// of a version the reads do not understand, with a message that names the
// versions.
void CheckSchema(PostgresSession& rSession);

// Runs the schema steps that bring a database of version `from` (0: an
// empty one) to the newest, inside the caller's transaction.  Throws
// IOException naming the step that fails.
void ApplySchemaSteps(PostgresSession& rSession, int from);

}  // namespace historian::postgres
