<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>PieceWriter</name>
    <message>
        <source>Working on file %1 of %2.</source>
        <translation>Datei %1 von %2.</translation>
    </message>
</context>
<context>
    <name>BatchWriter</name>
    <message>
        <source>Working on .BAT file.</source>
        <translation>BAT-Datei.</translation>
    </message>
</context>
<context>
    <name>RunError</name>
    <message>
        <source>Error %1: %2</source>
        <translation>Fehler %1: %2</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Datenträger voll</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Restart</source>
        <translation>Neustart</translation>
    </message>
</context>
</TS>
