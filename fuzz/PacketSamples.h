#pragma once
// Sample packets for the seeds of the data harnesses: a document with two nested
// levels and a field of every type, the delta a client would send for it, and the
// error packet a resolver would answer.
#include "platform/data/DataPacket.h"

namespace kvfuzz {

// Header fields K (key), N, Q, C, B, D, W, L, S, M, Y; qryBody (LK, LQ, qryFoot (SN)).
kv::TFieldDescs SampleFields();
// Three documents with lines and serial numbers; property MORE true.
kv::TDataPacket SampleDocument();
// An inserted, a modified and a deleted document, with nested changes and row ids.
kv::TDataPacket SampleDelta();
// The delta's rows refused with their errors, ROLLEDBACK set.
kv::TDataPacket SampleErrors();

// The byte form of the packet with every row id 0 (for comparing the content of
// two datasets, which number their rows each in their own way).
std::string EncodeWithoutRowIds(kv::TDataPacket packet);

} // namespace kvfuzz
