// Entries that take longer to save, so that a test can watch an import in
// progress on any machine: a run of a few thousand entries then lasts some
// seconds however fast the machine is, and only longer when it is loaded.
#pragma once

#include "DbConnection.h"

#include <QString>

#include <sqlite3.h>

#include <chrono>
#include <thread>

// Every entry written into the logbook through `connection` (an import's
// saves included) takes at least `ms` milliseconds more, until the
// connection is closed.
inline bool SlowDownSaves(DbConnection &connection, int ms)
{
    const auto sleep = [](sqlite3_context *context, int, sqlite3_value **args) {
        std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(args[0])));
        sqlite3_result_null(context);
    };
    {
        const auto lock = connection.Lock();
        if (sqlite3_create_function_v2(connection.Handle(), "schlafe", 1, SQLITE_UTF8, nullptr, sleep, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    connection.ExecSQL(QStringLiteral("create temp trigger langsam after insert on tbVantorel "
                                      "begin select schlafe(%1); end")
                           .arg(ms));
    return true;
}
