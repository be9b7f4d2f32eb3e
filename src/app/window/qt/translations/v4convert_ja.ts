<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>v4::window::CommandLine</name>
    <message>
        <source>Converts every data set of the old version below the folder chosen in the window to version 4, in place.</source>
        <translation>ウィンドウで選んだフォルダの下にある旧Ｖｅｒのデータをすべて、その場でＶｅｒ４に変換します。</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>使い方</translation>
    </message>
    <message>
        <source>OPTIONS</source>
        <translation>オプション</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>オプション</translation>
    </message>
    <message>
        <source>Print this help message and exit</source>
        <translation>このヘルプを表示して終了します</translation>
    </message>
    <message>
        <source>Display program version information and exit</source>
        <translation>バージョンを表示して終了します</translation>
    </message>
    <message>
        <source>The settings Patdat32.ini and Patdat.ini are read from %1.</source>
        <translation>設定ファイル Patdat32.ini と Patdat.ini は %1 から読み込みます。</translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation>終了ステータス:</translation>
    </message>
    <message>
        <source>after Exit</source>
        <translation>「終了」で終わった</translation>
    </message>
    <message>
        <source>a failure ended a run</source>
        <translation>失敗で変換が終わった</translation>
    </message>
    <message>
        <source>the program refused to start</source>
        <translation>起動を拒んだ</translation>
    </message>
    <message>
        <source>the last run was stopped before its end</source>
        <translation>最後の変換を途中で中止した</translation>
    </message>
</context>
<context>
    <name>v4::window::DialogFolderChooser</name>
    <message>
        <source>Select the folder to convert</source>
        <translation>変換元フォルダの選択</translation>
    </message>
</context>
</TS>
