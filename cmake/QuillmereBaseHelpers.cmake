# The base helpers of until/, by name (header and source): the bottom layer, below the logger
# objects. Every other file of until/ is a service above the store. Read by the build and by the
# include rule (tools/check-layers.cmake).
set(QUILLMERE_BASE_HELPERS
  Archivable ArchiveClassRegistry AuditRecorder BinaryPlistReader BinaryPlistWriter DateHelper
  KeyedArchiver KeyedUnarchiver LargeBlock LargeBlockArena LocalizedStringManager MemoryPolicy
  MemorySecretStore NotificationCenter NumberHelper PrivateFiles QtTranslations RegularFileReader
  OwnedThread RunTogether SecretStore StringHelper StringsFileParser)
