#pragma once

// The layout of the database file and how any older file reaches it: the
// base tables and indexes, the numbered migrations with their ledger, and
// the import of the older single-workflow layout. Used by the opening of
// the database; every function runs on the connection it is given and
// throws AppError::database for a rejected statement.
#include "Storage/Internal/ColumnMigrations.h"
#include "Storage/Internal/DataMigrations.h"
#include "Storage/Internal/LegacySchemaImport.h"
#include "Storage/Internal/QueryIndexMigration.h"
#include "Storage/Internal/SchemaBaseLayout.h"
#include "Storage/Internal/SchemaIntrospection.h"
#include "Storage/Internal/SchemaMigrations.h"
