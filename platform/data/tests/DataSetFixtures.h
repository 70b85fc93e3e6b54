#pragma once
// Shared helpers of the dataset tests: small datasets, an event recorder and a
// three-level document (header, lines, serial numbers) served by a memory provider.
#include "platform/data/DBClient.h"
#include "testing/MemoryProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvtest {

// Records dataset and data-source events by name, in order.
class TEventLog : public kv::TComponent {
    KV_CLASS(TEventLog, kv::TComponent)
public:
    explicit TEventLog(kv::TComponent* owner = nullptr) : kv::TComponent(owner) {}

    // Binds every dataset event of `ds` to this log.
    void Attach(kv::TDataSet* ds);
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    // The named before-event raises EAbort (or `failWith` when set) once.
    std::string abortIn;
    std::string failWith;

    void BeforeOpen(kv::TDataSet*) { Note("BeforeOpen"); }
    void AfterOpen(kv::TDataSet*) { Note("AfterOpen"); }
    void BeforeClose(kv::TDataSet*) { Note("BeforeClose"); }
    void AfterClose(kv::TDataSet*) { Note("AfterClose"); }
    void BeforeInsert(kv::TDataSet*) { Note("BeforeInsert"); }
    void AfterInsert(kv::TDataSet*) { Note("AfterInsert"); }
    void BeforeEdit(kv::TDataSet*) { Note("BeforeEdit"); }
    void AfterEdit(kv::TDataSet*) { Note("AfterEdit"); }
    void BeforePost(kv::TDataSet*) { Note("BeforePost"); }
    void AfterPost(kv::TDataSet*) { Note("AfterPost"); }
    void BeforeCancel(kv::TDataSet*) { Note("BeforeCancel"); }
    void AfterCancel(kv::TDataSet*) { Note("AfterCancel"); }
    void BeforeDelete(kv::TDataSet*) { Note("BeforeDelete"); }
    void AfterDelete(kv::TDataSet*) { Note("AfterDelete"); }
    void BeforeScroll(kv::TDataSet*) { Note("BeforeScroll"); }
    void AfterScroll(kv::TDataSet*) { Note("AfterScroll"); }
    void OnNewRecord(kv::TDataSet*) { Note("OnNewRecord"); }

private:
    void Note(const char* name);
};

// An open dataset with ID (integer), NAME (string 10), AMOUNT (float) and the rows
// given as {id, name, amount}.
struct TRowSpec {
    int id;
    const char* name;
    double amount;
};
kv::TClientDataSet* MakePeople(kv::TComponent& owner, std::initializer_list<TRowSpec> rows);

// The three-level document: header K, NAME; lines K, LINE, QTY under field BODY;
// serial numbers K, LINE, SERIAL under the lines' field FOOT. Header "A" has lines
// 1 (serials S1, S2) and 2 (no serials); header "B" has line 1 (serial S3).
kv::TFieldDescs DocumentFields();
kv::TPacketRows DocumentRows();

// A header dataset on `provider` with its nested lines and serial numbers, all
// three opened.
struct TDocument {
    kv::TClientDataSet* head = nullptr;
    kv::TClientDataSet* body = nullptr;
    kv::TClientDataSet* foot = nullptr;
};
TDocument OpenDocument(kv::TComponent& owner, TMemoryProvider& provider);

// The values of field `name` over every record of `ds`, from the first on.
std::vector<std::string> Column(kv::TDataSet* ds, const char* name);

} // namespace kvtest
