#pragma once
// The entry points of the device-manager library. A client pairs InitDeviceManagerLib with
// TermDeviceManagerLib and OpenDeviceManager with CloseDeviceManager:
//
//     KvDeviceManager::InitDeviceManagerLib();
//     KvDeviceManager::IDeviceManager* manager = nullptr;
//     KvDeviceManager::OpenDeviceManager(&manager);
//     KvDeviceManager::IDevices* usb = nullptr;
//     manager->GetInstalledDevices(KvDeviceManager::DeviceKind_USB, &usb, progress);
//     KvDeviceManager::IDevice* printer = nullptr;
//     manager->FindNetworkDevice(L"192.0.2.7", &printer, nullptr, false);   // address or host name
//     ...
//     manager->CloseDevice(printer);          // every device handed out one at a time
//     manager->DestroyDevices(usb);           // every collection
//     KvDeviceManager::CloseDeviceManager(manager);
//     KvDeviceManager::TermDeviceManagerLib();
//
// The last TermDeviceManagerLib deletes every device manager a client forgot, with its
// collections (single devices still handed out are the client's fault and are not deleted).
#include "devices/DeviceModel.h"

namespace KvDeviceManager
{

HRESULT InitDeviceManagerLib();
HRESULT TermDeviceManagerLib();
HRESULT OpenDeviceManager(IDeviceManager** manager);
HRESULT CloseDeviceManager(IDeviceManager* manager);

} // namespace KvDeviceManager
