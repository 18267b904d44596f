#pragma once

#include <QString>

#include "devices/ModelRules.h"

class ArchiveClassRegistry;

// The logger model classes as the rest of the program reaches them.
class LoggerModels {
  public:
    // Call once at start-up (the application's and the tests' main): makes Device::createDevice
    // open USB loggers through the identification chain (UsbModelChain) and find serial loggers
    // by their model code (ComModelCodes). Safe to call again.
    static void registerAll();

    // Registers every archivable class of the program in the shared archive registry: the
    // records (configuration, statistics, readings), the logger object and the factory of every
    // model and family class under its class name, and the audit and signature copies a logger
    // archive carries. An archive naming a class missing here cannot be read. Done once however
    // often it is called; registerAll() and every reader of a logger archive call it first.
    static void registerArchiveClasses();
    // The same classes, in a registry of the caller's.
    static void registerArchiveClasses(ArchiveClassRegistry& registry);

    // The rules of the model whose table row (USB table first, then serial) carries this display
    // name; the defaults for a name no row carries. For a logger object of no model class, which
    // knows its model only by name; a model object answers its own row (Device::modelRules).
    static ModelRules rulesForDisplayName(const QString& deviceName);
};
