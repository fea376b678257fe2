#pragma once

#include <memory>

// Model objects are shared: the model owns its computers and connections, a computer its
// devices, and a view may keep an object alive while it shows it.
class Node;
class Device;
class Connection;
using NodePtr = std::shared_ptr<Node>;
using DevicePtr = std::shared_ptr<Device>;
using ConnectionPtr = std::shared_ptr<Connection>;
