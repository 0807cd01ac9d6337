/*
 * Tries a connection through the transport the name selects: Refused comes before any transport is
 * made, NotYet from a failed Open, Accepts once Open has succeeded.
 */
#include "link/network_port_look.h"

#include "link/network_problems.h"
#include "link/transport_factory.h"

bool IsNetworkPortName(const std::string& device) { return !SchemeOf(device).empty(); }

NetworkPortLook LookAtNetworkPort(const std::string& device) {
    const TransportChoice choice = ChooseTransport(device);
    if (!choice.chosen) return {NetworkPortLook::Result::Refused, choice.refusal};
    const std::unique_ptr<Transport> transport = MakeTransport(choice.kind);
    // The server sets the line: the block the port would apply serves as any.
    if (transport->Open(device, Dcb{}) != kPortOk) {
        // Empty when no reason is noted under this name; general words then stand in.
        std::string why = NetworkProblem(device);
        return {NetworkPortLook::Result::NotYet, why.empty() ? device + ": cannot connect" : why};
    }
    transport->Close();
    return {};
}
