#pragma once

class ArchiveClassRegistry;

// The logger model classes as the rest of the program reaches them.
class LoggerModels {
  public:
    // Call once at start-up (the application's and the tests' main): makes Device::createDevice
    // open USB loggers through the identification chain (UsbModelChain) and find serial loggers
    // by their model code (ComModelCodes). Safe to call again.
    static void registerAll();

    // Registers the factory of every model and family class under its class name, so that an
    // archive naming one restores an object of that class. Called from the archive registry's
    // built-in list (ArchiveClassRegistryBuiltins), so archives read without registerAll too.
    static void registerArchiveClasses(ArchiveClassRegistry& registry);
};
