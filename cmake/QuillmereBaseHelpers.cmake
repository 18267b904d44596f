# The base helpers of until/, by name (header and source): the bottom layer, below the logger
# objects. Every other file of until/ is a service above the store. Read by the build and by the
# include rule (tools/check-layers.cmake).
set(QUILLMERE_BASE_HELPERS
  AlikeElementReader AlikeElementSharing Archivable ArchiveClassCheck ArchiveClassRegistry
  ArchiveObjectReader ArchiveObjectTable AuditRecorder BinaryPlistReader BinaryPlistWriter
  DateHelper FreeCores KeyedArchiver KeyedUnarchiver LargeBlock LargeBlockArena
  LocalizedStringManager MemoryPolicy MemorySecretStore NotificationCenter NumberHelper
  PrivateFiles QtTranslations RegularFileReader RunTogether SecretStore StringHelper
  StringsFileParser UnarchiveState)
