#pragma once
// Sorts fixed-size records by their leading key bytes within a memory budget, for a scan that
// must hand its rows on grouped: records are kept in memory until the budget is full, then
// sorted and written to a scratch file as a run; reading merges the runs. Records of equal
// keys come out in the order they went in. Private to the SQL layer of the directory store.
#include <QString>

#include <memory>
#include <vector>

namespace engine {

class RecordSorter
{
public:
    // Throws engine::Error when a scratch file is needed and cannot be made or written.
    RecordSorter(int recordSize, int keySize, qint64 memoryBudget = qint64(4) << 20);
    ~RecordSorter();
    RecordSorter(const RecordSorter &) = delete;
    RecordSorter &operator=(const RecordSorter &) = delete;

    // Room for the next record, recordSize bytes, the key first; valid until the next call.
    // Requires: finish() not called yet.
    char *add();
    // Ends the adding. Then next() gives the records in key order (memcmp of the keys).
    void finish();
    // The next record, valid until the next call; null after the last.
    const char *next();

    // Runs written to the scratch file so far: for the tests of the spilling path.
    int runs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace engine
