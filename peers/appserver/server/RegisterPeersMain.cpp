// kv-register-peers: writes the registry entries through which CreateOleObject
// finds the in-process server classes, and the database they open.
//
//   kv-register-peers --db FILE
//
// HKEY_CLASSES_ROOT\<ProgID>\InprocServer32 names the module beside this program
// for each class; HKEY_LOCAL_MACHINE\SOFTWARE\KvPeers "Database" names FILE.
// The file is neither opened nor created here.
#include "peers/appserver/AppServer.h"
#include "peers/txnmanager/TxnManager.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--db") {
        std::cerr << "usage: kv-register-peers --db FILE\n";
        return 2;
    }
    try {
        const std::filesystem::path database = std::filesystem::absolute(argv[2]);
        const std::filesystem::path bin = std::filesystem::path(kv::ExecutablePath()).parent_path();
        kvpeer::RegisterPeerModule(kvpeer::AppServerProgId, bin / "MarVO07S.so");
        kvpeer::RegisterPeerModule(kvpeer::LookupServerProgId, bin / "Helvixor.so");
        kvpeer::RegisterPeerModule(kvpeer::TxnManagerProgId, bin / "DidaveC.so");
        kv::TRegistry reg;
        reg.SetRootKey(kv::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kvpeer::PeerRegistryKey, true))
            throw kv::EDatabaseError("Cannot write the registry");
        reg.WriteString(kvpeer::PeerRegistryDatabase, database.string());
        std::cout << "peer classes registered in " << kv::RegistryFileName() << " on "
                  << database.string() << std::endl;
        return 0;
    } catch (const kv::Exception& e) {
        std::cerr << "kv-register-peers: " << e.Message() << "\n";
        return 1;
    }
}
