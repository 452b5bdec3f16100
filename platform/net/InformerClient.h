// The settings of the client that fetches the weather informer picture, in
// one place for the main window and the tools.
#pragma once

namespace platform {

class TIdHTTP;

// Sets every setting the informer fetch depends on; events are the caller's.
void ConfigureInformerClient(TIdHTTP& client);

}  // namespace platform
