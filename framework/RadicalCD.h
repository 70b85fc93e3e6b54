#pragma once
// The root of every data module: it receives its form's broker and connects to the
// application server.
//
// This is the data module's first stage: ConnectServer reaches the server object
// created in-process (the embedded default) and runs the connection handshake; the
// socket connection, the lookup-data server, the datasets and the field handlers
// complete it later.
#include "platform/vcl/Forms.h"
#include "services/Brokers.h"

namespace vorx {

using namespace kv;

class TdmRadical : public TDataModule {
    KV_CLASS(TdmRadical, TDataModule)
public:
    explicit TdmRadical(TComponent* AOwner);

    int DateType = 0;
    AnsiString DateSeparator;
    // Element 4 of the server's Connect arguments.
    bool ConnectFlag = true;
    AnsiString Today;
    // The application server object.
    Variant AppServer;
    // The owner form's broker, set by the form before it connects.
    TBrokers* Broker = nullptr;

    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

    // Connects to the application server and stores its table settings in the
    // broker; true when the server accepted the connection.
    virtual bool ConnectServer();
    // The field labels and text handlers of the module's datasets, converted for
    // the screen.
    virtual void ConvertFieldTexts();
};

} // namespace vorx
