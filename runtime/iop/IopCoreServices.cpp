/*
 * Binds each EE request to the host adapter, then decides whether the emulated IOP or a high-level
 * service answers it. Module loads drive the rest: a load changes what the registry holds as
 * loaded, that decides which services are active, and the active services fill the map from server
 * id to service. The map must therefore be rebuilt after each change to the registry or the
 * service list. RPC calls go to the emulator first and to the mapped service only if left
 * unhandled.
 */
#include "IopCoreServices.h"

#include "DbcmanService.h"
#include "LibSdService.h"
#include "McservService.h"
#include "stubs/GuestPaths.h"
#include "PS2Runtime.h"

#include <cstdio>

namespace vaxo::iop {

// The adapter must exist before the emulator and the services, which are all built on it. Provider
// names go to the registry before the map is built, because the map depends on which services are
// active.
IopCoreServices::IopCoreServices(PS2Runtime& runtime)
    : runtime(runtime), adapter(std::make_unique<PS2IopHostAdapter>(runtime)),
      emulator(detail::IopEmulator::create(*adapter))
{
    services.push_back(std::make_unique<McservService>(*adapter));
    services.push_back(std::make_unique<DbcmanService>(*adapter));
    services.push_back(std::make_unique<LibSdService>(*adapter));
    collectProviderNames();
    rebuildSidMap();
}

// The emulator goes first, the services last, the adapter after everything
// that holds it.
IopCoreServices::~IopCoreServices()
{
    emulator.reset();
    // The map holds plain pointers into the service list, so it is emptied first.
    sidMap.clear();
    services.clear();
}

void IopCoreServices::registerService(std::unique_ptr<IopService> service)
{
    if (!service)
        return;
    services.push_back(std::move(service));
    collectProviderNames();
    rebuildSidMap();
}

// A service that names no modules is always active; otherwise one loaded name is enough.
bool IopCoreServices::isActive(const IopService& service) const
{
    const std::span<const std::string_view> names = service.moduleNames();
    return names.empty() || registry.isAnyLoaded(names);
}

// Inactive services are included, since a service with names becomes active only when one of them
// is loaded.
void IopCoreServices::collectProviderNames()
{
    std::vector<std::string_view> names;
    for (const auto& service : services)
        for (std::string_view name : service->moduleNames())
            names.push_back(name);
    registry.setProviderNames(names);
}

// Two active services may not share a server id: none of them answers any id
// until a rebuild finds the conflict gone.
void IopCoreServices::rebuildSidMap()
{
    sidMap.clear();
    errorText.clear();
    for (const auto& service : services) {
        if (!isActive(*service))
            continue;
        for (uint32_t sid : service->rpcServerIds()) {
            // emplace never replaces an entry, so a false result means the id is already taken,
            // even if the same service listed it twice.
            if (sidMap.emplace(sid, service.get()).second)
                continue;
            char text[64];
            std::snprintf(text, sizeof text, "duplicate IOP SID 0x%x in core services", sid);
            errorText = text;
            sidMap.clear();
            // errorText is rewritten on each rebuild, while reportedConflict outlives it, so a
            // lasting conflict is logged once. A rebuild without conflict clears it, and a later
            // return is logged again.
            if (errorText != reportedConflict) {
                adapter->log(log_level::error, errorText);
                reportedConflict = errorText;
            }
            return;
        }
    }
    reportedConflict.clear();
}

void IopCoreServices::recordLoadOutcome(std::string_view path, bool fallback)
{
    // Once 32 messages are kept, further outcomes are neither stored nor logged. Below that, each
    // path is reported once, whichever outcome came first.
    if (outcomeMessages.size() >= kMaximumOutcomeMessages)
        return;
    if (!reportedModules.emplace(path).second)
        return;
    const std::string module(path);
    std::string message =
        fallback ? "[IOP:HLE] fallback module='" + module + "' physical IRX unavailable; using registered HLE provider"
                 : "[IOP:load-failed] module='" + module +
                       "' no HLE provider accepted the module; physical IRX was not loaded";
    adapter->log(fallback ? log_level::quiet : log_level::warning, message);
    outcomeMessages.push_back(std::move(message));
}

IopModuleLoadResult IopCoreServices::routeModuleLoad(std::string_view path, const uint8_t* arguments,
                                                     int32_t argumentLength)
{
    // An empty path would be a disc path; it names no module.
    const GuestDeviceKind kind = path.empty() ? GuestDeviceKind::Invalid : translateGuestPath(path).kind;
    if (kind == GuestDeviceKind::Invalid)
        return {true, -1, -1};
    // ROM paths skip the physical load and go straight to the registry, so their acceptance is not
    // reported as a fallback.
    if (kind != GuestDeviceKind::Rom) {
        const uint32_t length = argumentLength > 0 ? uint32_t(argumentLength) : 0;
        const IopModuleLoadResult physical = emulator->loadModule(path, arguments, length);
        if (physical.moduleId > 0) {
            registry.notePhysicalModule(physical.moduleId, path);
            // The new module may have activated a service, so the map has to follow.
            rebuildSidMap();
            return physical;
        }
    }
    const IopModuleLoadResult result = registry.acceptHleModule(path);
    if (result.moduleId < 1) {
        recordLoadOutcome(path, false);
        return result;
    }
    rebuildSidMap();
    if (kind != GuestDeviceKind::Rom)
        recordLoadOutcome(path, true);
    return result;
}

// Asks the active services in registration order; the first nonzero answer wins, and 0 means
// nobody answered.
uint32_t IopCoreServices::preDispatchRpc(const RpcArgumentCandidates& request)
{
    for (const auto& service : services)
        if (isActive(*service))
            if (const uint32_t answer = service->preDispatch(request))
                return answer;
    return 0;
}

bool IopCoreServices::hasRpcServer(uint32_t sid)
{
    return sidMap.count(sid) != 0 || emulator->hasRpcServer(sid);
}

// An IRX server takes the call first, even from a service that owns the id.
IopRpcReply IopCoreServices::routeRpc(IopRpcRequest& request)
{
    // Without an owner, the emulator's unhandled reply goes back unchanged.
    auto owner = sidMap.find(request.sid);
    IopRpcReply reply = emulator->callRpc(request);
    if (reply.handled || owner == sidMap.end())
        return reply;
    return owner->second->handleRpc(request);
}

void IopCoreServices::routeSifDma(const SifDmaNotice& notice)
{
    for (const auto& service : services)
        if (isActive(*service))
            service->onSifDma(notice);
    emulator->onSifDma(notice);
}

void IopCoreServices::reset()
{
    // The registry is reset first and given the provider names again before the map is rebuilt,
    // because activity is read from it. Registered services stay in the list.
    registry.reset();
    outcomeMessages.clear();
    reportedModules.clear();
    for (const auto& service : services)
        service->reset();
    emulator->reset();
    collectProviderNames();
    rebuildSidMap();
}

IopModuleLoadResult IopCoreServices::loadModule(std::string_view path, const uint8_t* arguments,
                                                uint32_t argumentLength)
{
    // The binding has to stay a named local: it covers the routing until the function returns.
    auto binding = adapter->enterGuestCall(nullptr, runtime.memory.rdram);
    // Clamped because the routing takes a signed length and treats negative ones as 0: 0x80000000
    // becomes 0x7FFFFFFF rather than an empty argument block.
    return routeModuleLoad(path, arguments, int32_t(argumentLength > 0x7FFFFFFF ? 0x7FFFFFFF : argumentLength));
}

IopRpcReply IopCoreServices::callRpc(uint8_t* rdram, R5900Context& caller, IopRpcRequest& request)
{
    auto binding = adapter->enterGuestCall(&caller, rdram);
    // The request must carry this call's serial before any server sees it.
    request.serial = binding.serial();
    return routeRpc(request);
}

void IopCoreServices::notifySifDma(uint8_t* rdram, const SifDmaNotice& notice)
{
    auto binding = adapter->enterGuestCall(nullptr, rdram);
    routeSifDma(notice);
}

}  // namespace vaxo::iop
