#include "framework/RadicalCD.h"

#include "framework/AppServer.h"
#include "platform/automation/ComObj.h"
#include "platform/classes/FormReader.h"

namespace vorx {

KV_IMPLEMENT_CLASS(TdmRadical, [](auto& c) {
    c.Method("DataModuleCreate", &TdmRadical::DataModuleCreate);
    c.Method("DataModuleDestroy", &TdmRadical::DataModuleDestroy);
});

TdmRadical::TdmRadical(TComponent* AOwner) : TDataModule(AOwner) {}

void TdmRadical::DataModuleCreate(TObject*) {
    ConnectFlag = true;
}

void TdmRadical::DataModuleDestroy(TObject*) {}

bool TdmRadical::ConnectServer() {
    if (!VarIsDispatch(AppServer))
        AppServer = CreateOleObject(AppServerProgID);
    if (!VarIsDispatch(AppServer) || !Broker)
        return false;
    const TConnectArgs args{Broker->ProgramID, Broker->UserID, Broker->CompanyID,
                            Broker->DBName,    ConnectFlag,    Broker->ServerFlag};
    const int code = AppServerConnect(AppServer, args);
    Broker->ServerData->SetText(AppServerSvrData(AppServer));
    return code == 0;
}

void TdmRadical::ConvertFieldTexts() {}

} // namespace vorx
