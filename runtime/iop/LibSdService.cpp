/*
 * Passes calls bearing its one server ID to the host's soundRequest and answers with the receive
 * address; other IDs get a default reply.
 */
#include "LibSdService.h"

namespace vaxo::iop {

IopRpcReply LibSdService::handleRpc(IopRpcRequest& request)
{
    IopRpcReply reply;
    if (request.sid != kLibSdServerId)
        return reply;
    host.soundRequest(kLibSdServerId, request.functionNumber, request.sendAddress, request.sendSize,
                      request.receiveAddress, request.receiveSize);
    reply.handled = true;
    reply.dataAddress = request.receiveAddress;
    return reply;
}

}  // namespace vaxo::iop
