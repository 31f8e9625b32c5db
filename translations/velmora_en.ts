<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CAboutDialog</name>
    <message>
        <source>バージョン情報 Velmora</source>
        <translation>About Velmora</translation>
    </message>
</context>
<context>
    <name>CCheckOverviewModel</name>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>Matches</translation>
    </message>
    <message>
        <source>ドロップ内</source>
        <translation>In the drop</translation>
    </message>
    <message>
        <source>%1 の重複</source>
        <translation>copy of %1</translation>
    </message>
    <message>
        <source>重複 %1 件</source>
        <translation>copies: %1</translation>
    </message>
    <message>
        <source>一致した登録済みのファイルの数</source>
        <translation>The number of registered files it matches</translation>
    </message>
    <message>
        <source>ドロップしたファイルの中の重複</source>
        <translation>Copies among the dropped files</translation>
    </message>
    <message>
        <source>ごみ箱へ移動しました（追加されません）</source>
        <translation>Moved to the trash (will not be added)</translation>
    </message>
</context>
<context>
    <name>CCheckPageModel</name>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>拡張子</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Attributes</translation>
    </message>
    <message>
        <source>作成日時</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>アクセス</source>
        <translation>Accessed</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>パス</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>似た画像</source>
        <translation>Similar pictures</translation>
    </message>
    <message>
        <source>似た画像: 右に 90° 回転して一致</source>
        <translation>Similar pictures: matches turned 90° right</translation>
    </message>
    <message>
        <source>似た画像: 180° 回転して一致</source>
        <translation>Similar pictures: matches turned 180°</translation>
    </message>
    <message>
        <source>似た画像: 左に 90° 回転して一致</source>
        <translation>Similar pictures: matches turned 90° left</translation>
    </message>
    <message>
        <source>似た画像: 左右反転して一致</source>
        <translation>Similar pictures: matches mirrored left to right</translation>
    </message>
    <message>
        <source>似た画像: 左右反転して右に 90° 回転して一致</source>
        <translation>Similar pictures: matches mirrored left to right and turned 90° right</translation>
    </message>
    <message>
        <source>似た画像: 上下反転して一致</source>
        <translation>Similar pictures: matches flipped upside down</translation>
    </message>
    <message>
        <source>似た画像: 左右反転して左に 90° 回転して一致</source>
        <translation>Similar pictures: matches mirrored left to right and turned 90° left</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>カタログ</source>
        <translation>Catalog</translation>
    </message>
    <message>
        <source>ドライブ</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>一致した条件</source>
        <translation>Matched by</translation>
    </message>
    <message>
        <source>画像の相違</source>
        <translation>Picture difference</translation>
    </message>
    <message>
        <source>二つのファイルで一致した条件（FN 名前、FS サイズ、FT 拡張子、FA 属性、CT 作成日時、AT アクセス、WT 書き込み、FP パス、FC 内容、FI 似た画像）</source>
        <translation>The criteria the two files agree on (FN name, FS size, FT extension, FA attributes, CT creation time, AT access time, WT write time, FP path, FC content, FI similar pictures)</translation>
    </message>
    <message>
        <source>確かな %1 ビット中 %2 ビットが異なる（確かなビットが少なく、似た画像とはしません）</source>
        <translation>%2 of %1 strong bits differ (too few strong bits to call any picture similar)</translation>
    </message>
    <message>
        <source>確かな %1 ビット中 %2 ビットが異なる（%3 ビットまでなら似た画像、一致度 %4%）</source>
        <translation>%2 of %1 strong bits differ (similar up to %3, %4% alike)</translation>
    </message>
    <message>
        <source>画像の指紋で比べた確かなビット（再圧縮で変わりにくいビット）のうち、異なるビットの数（少ないほど似ている。確かなビットの 18/128 までなら似た画像）</source>
        <translation>How many of the strong bits of the picture fingerprints (those a re-encoding hardly changes) differ: fewer is more alike; up to 18/128 of the strong bits, similar pictures</translation>
    </message>
    <message>
        <source>左右を 5% ずつ</source>
        <translation>5% from the left and right</translation>
    </message>
    <message>
        <source>左を 10%</source>
        <translation>10% from the left</translation>
    </message>
    <message>
        <source>右を 10%</source>
        <translation>10% from the right</translation>
    </message>
    <message>
        <source>上下を 5% ずつ</source>
        <translation>5% from the top and bottom</translation>
    </message>
    <message>
        <source>上を 10%</source>
        <translation>10% from the top</translation>
    </message>
    <message>
        <source>下を 10%</source>
        <translation>10% from the bottom</translation>
    </message>
    <message>
        <source>似た画像: %1、%2 切り取った写しとして一致（割合はおおよそ）</source>
        <translation>Similar picture: matches as a copy with %1 and %2 cut off (shares are approximate)</translation>
    </message>
</context>
<context>
    <name>CCheckResultDialog</name>
    <message>
        <source>チェック結果</source>
        <translation>Check Result</translation>
    </message>
    <message>
        <source>すべてを追加</source>
        <translation>Add All</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>重複なしのファイルを追加</source>
        <translation>Add Files Without a Match</translation>
    </message>
    <message>
        <source>前のファイル</source>
        <translation>Previous file</translation>
    </message>
    <message>
        <source>前のファイル (Alt+←, Ctrl+PageUp)</source>
        <translation>Previous file (Alt+←, Ctrl+PageUp)</translation>
    </message>
    <message>
        <source>次のファイル</source>
        <translation>Next file</translation>
    </message>
    <message>
        <source>次のファイル (Alt+→, Ctrl+PageDown)</source>
        <translation>Next file (Alt+→, Ctrl+PageDown)</translation>
    </message>
    <message>
        <source>すでに登録されているファイルで
重複があったものをチェックする</source>
        <translation>Tick the registered files
that have a match</translation>
    </message>
    <message>
        <source>すでに登録されているファイルで重複があったものをチェックする</source>
        <translation>Tick the registered files that have a match</translation>
    </message>
    <message>
        <source>ドロップ内の重複を追加しない</source>
        <translation>Do not add copies inside the drop</translation>
    </message>
    <message>
        <source>「重複なしのファイルを追加」で、ドロップしたファイルの中の重複は最初のものだけを追加します</source>
        <translation>&quot;Add Files Without a Match&quot; adds only the first of each group of copies among the dropped files</translation>
    </message>
    <message>
        <source>一致したファイルだけ表示</source>
        <translation>Show only files with a match</translation>
    </message>
    <message>
        <source>新しいファイル</source>
        <translation>New files</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>ファイルパス</source>
        <translation>File path</translation>
    </message>
    <message>
        <source>新しいファイルの画像</source>
        <translation>Picture of the new file</translation>
    </message>
    <message>
        <source>登録済みファイルの画像</source>
        <translation>Picture of the registered file</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>ファイルを開く</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>チェックボックスをチェックする</source>
        <translation>Tick the Check Boxes</translation>
    </message>
    <message>
        <source>チェックボックスのチェックをはずす</source>
        <translation>Clear the Check Boxes</translation>
    </message>
    <message>
        <source>すべて選択</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>ショートカットメニュー</source>
        <translation>Shortcut menu</translation>
    </message>
    <message>
        <source>%1 件中 %2 件が登録済みのファイルと一致しました。</source>
        <translation>%2 of %1 files match registered files.</translation>
    </message>
    <message>
        <source>&#x3000;ドロップ内の重複: %1 件</source>
        <translation>   Copies inside the drop: %1</translation>
    </message>
    <message>
        <source>内容または似た画像</source>
        <translation>content or similar pictures</translation>
    </message>
    <message>
        <source>一致の条件: なし（すべて一致）</source>
        <translation>Files match by: nothing (every file matches)</translation>
    </message>
    <message>
        <source>一致の条件: %1</source>
        <translation>Files match by: %1</translation>
    </message>
    <message>
        <source> かつ </source>
        <translation> and </translation>
    </message>
    <message>
        <source>サイズ: %1 バイト</source>
        <translation>Size: %1 bytes</translation>
    </message>
    <message>
        <source>ファイルが見つかりません</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>表示できません</source>
        <translation>Cannot be shown</translation>
    </message>
    <message>
        <source>ごみ箱へ移動</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>新しいファイルのメニュー</source>
        <translation>New file menu</translation>
    </message>
    <message>
        <source>&#x3000;ごみ箱へ移動済み（追加されません）</source>
        <translation>  Moved to the trash (will not be added)</translation>
    </message>
    <message>
        <source>%1 x %2 ピクセル</source>
        <translation>%1 x %2 pixels</translation>
    </message>
    <message>
        <source>新しいファイル: %1</source>
        <translation>New file: %1</translation>
    </message>
    <message>
        <source>大きさ不明</source>
        <translation>size unknown</translation>
    </message>
    <message>
        <source>登録済み: %1</source>
        <translation>Registered: %1</translation>
    </message>
    <message>
        <source>（保存されたサムネイル）</source>
        <translation> (stored thumbnail)</translation>
    </message>
    <message>
        <source>（ファイルが見つかりません）</source>
        <translation> (file not found)</translation>
    </message>
    <message>
        <source>相違: %1</source>
        <translation>Difference: %1</translation>
    </message>
    <message>
        <source>一致した条件: %1</source>
        <translation>Matched by: %1</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>保存されたサムネイル（ファイルが見つかりません）</source>
        <translation>Stored thumbnail (file not found)</translation>
    </message>
</context>
<context>
    <name>CDeleteOptionDialog</name>
    <message>
        <source>削除オプション</source>
        <translation>Delete Options</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>登録リストから削除</source>
        <translation>Remove from the catalog</translation>
    </message>
    <message>
        <source>ファイルをゴミ箱へ移動</source>
        <translation>Move the files to the trash</translation>
    </message>
    <message>
        <source>ファイルを完全削除</source>
        <translation>Delete the files for good</translation>
    </message>
</context>
<context>
    <name>CDesktopRegistration</name>
    <message>
        <source>データフォルダ %1 の名前が UTF-8 の文字列ではないため、登録できません。XDG_DATA_HOME に UTF-8 の名前のフォルダを指定してください。</source>
        <translation>The name of the data folder %1 is not UTF-8 text, so nothing can be registered there. Set XDG_DATA_HOME to a folder whose name is UTF-8.</translation>
    </message>
    <message>
        <source>このプログラムのパス %1 が UTF-8 の文字列ではないため、デスクトップエントリに書けません。登録しませんでした。UTF-8 の名前のフォルダに置いてから登録してください。</source>
        <translation>The path of this program, %1, is not UTF-8 text, so a desktop entry cannot name it. Nothing was registered. Move the program to a folder whose name is UTF-8, then register it.</translation>
    </message>
    <message>
        <source>このプログラムのパス %1 に「%」が含まれているため、デスクトップはこのプログラムを起動できません。登録しませんでした。「%」を含まないフォルダに置いてから登録してください。</source>
        <translation>The path of this program, %1, holds a &quot;%&quot;, so the desktop cannot start it. Nothing was registered. Move the program to a folder without &quot;%&quot; in its path, then register it.</translation>
    </message>
</context>
<context>
    <name>CIntakeProgressText</name>
    <message>
        <source>&#x3000;読めない画像: %1 件</source>
        <translation>   Unreadable pictures: %1</translation>
    </message>
    <message>
        <source>内容を記録中: %1</source>
        <translation>Recording content: %1</translation>
    </message>
    <message>
        <source>画像を確認中: %1</source>
        <translation>Reading pictures: %1</translation>
    </message>
    <message>
        <source>内容を確認中: %1</source>
        <translation>Reading content: %1</translation>
    </message>
    <message>
        <source>&#x3000;フォルダを集計中: %1 ファイル</source>
        <translation>   Totalling a folder: %1 files</translation>
    </message>
    <message>
        <source>内容を記録: %1 件</source>
        <translation>Content recorded: %1</translation>
    </message>
    <message>
        <source>&#x3000;見つからない: %1 件</source>
        <translation>   Not found: %1</translation>
    </message>
    <message>
        <source>&#x3000;変更あり: %1 件</source>
        <translation>   Changed: %1</translation>
    </message>
    <message>
        <source>&#x3000;読めない: %1 件</source>
        <translation>   Unreadable: %1</translation>
    </message>
    <message>
        <source>追加: %1 件&#x3000;スキップ: %2 件</source>
        <translation>Added: %1   Skipped: %2</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>レディ</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新規作成	Ctrl+N(&amp;N)</source>
        <translation>&amp;New	Ctrl+N</translation>
    </message>
    <message>
        <source>新規にファイルを作成</source>
        <translation>Create a new file</translation>
    </message>
    <message>
        <source>開く...	Ctrl+O(&amp;O)</source>
        <translation>&amp;Open...	Ctrl+O</translation>
    </message>
    <message>
        <source>既存のファイルを開く</source>
        <translation>Open an existing file</translation>
    </message>
    <message>
        <source>上書き保存	Ctrl+S(&amp;S)</source>
        <translation>&amp;Save	Ctrl+S</translation>
    </message>
    <message>
        <source>作業中のファイルを上書きして保存</source>
        <translation>Save the open file</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>作業中のファイルを新しい名前で保存</source>
        <translation>Save the open file under a new name</translation>
    </message>
    <message>
        <source>エクスポート(&amp;E)...</source>
        <translation>&amp;Export...</translation>
    </message>
    <message>
        <source>リストを表示中の順番で CSV または JSON ファイルに書き出す</source>
        <translation>Write the list, in the order shown, to a CSV or JSON file</translation>
    </message>
    <message>
        <source>アプリケーションの終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>アプリケーションを終了し、ファイルの保存を指示</source>
        <translation>Quit the application, asking to save the file</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す	Ctrl+Z(&amp;U)</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>直前に行った動作を元に戻す</source>
        <translation>Undo the last action</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>内容を記録</source>
        <translation>Record Content</translation>
    </message>
    <message>
        <source>選択したレコードのファイルの内容を読み、指紋として記録</source>
        <translation>Read the selected records&apos; files and record their content fingerprints</translation>
    </message>
    <message>
        <source>ファイルを開く</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>すべて選択</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>この順番をデフォルトにする(&amp;D)</source>
        <translation>Make This Order the &amp;Default</translation>
    </message>
    <message>
        <source>この順番をデフォルトにする</source>
        <translation>Make this order the default</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>ツール バー(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>ツール バーの 表示/非表示</source>
        <translation>Show or hide the toolbar</translation>
    </message>
    <message>
        <source>ステータス バー(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>ステータス バーの 表示/非表示</source>
        <translation>Show or hide the status bar</translation>
    </message>
    <message>
        <source>フォルダの中身を登録</source>
        <translation>Register Folder Contents</translation>
    </message>
    <message>
        <source>ドロップしたフォルダを、その中のファイル一つずつのレコードとして登録</source>
        <translation>Register a dropped folder as one record per file inside it</translation>
    </message>
    <message>
        <source>登録時に内容を記録</source>
        <translation>Record Content When Registering</translation>
    </message>
    <message>
        <source>登録するファイルの内容を読み、ドライブを外しても内容で照合できるようにする</source>
        <translation>Read the registered files&apos; content, so that they can be matched by content after their drive is unplugged</translation>
    </message>
    <message>
        <source>照合する他のカタログ(&amp;O)...</source>
        <translation>&amp;Other Catalogs to Check...</translation>
    </message>
    <message>
        <source>開いているカタログのほかに、新しいファイルを照合するカタログ（バックアップ用ドライブごとのカタログなど）を指定</source>
        <translation>Name catalogs to check new files against besides the open one (a catalog per backup drive, say)</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>バージョン情報 Velmora(&amp;A)...</source>
        <translation>&amp;About Velmora...</translation>
    </message>
    <message>
        <source>プログラム情報、バージョン、著作権を表示します。</source>
        <translation>Show the program information, version and copyright.</translation>
    </message>
    <message>
        <source>最近使ったファイル</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>指定のファイルを開く</source>
        <translation>Open this file</translation>
    </message>
    <message>
        <source>新規作成</source>
        <translation>New</translation>
    </message>
    <message>
        <source>新規ファイル</source>
        <translation>New file</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>チェック</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>ファイルサイズ</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>拡張子</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Attributes</translation>
    </message>
    <message>
        <source>ファイル属性</source>
        <translation>File attributes</translation>
    </message>
    <message>
        <source>作成日時</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>作成時刻</source>
        <translation>Creation time</translation>
    </message>
    <message>
        <source>アクセス</source>
        <translation>Accessed</translation>
    </message>
    <message>
        <source>最終アクセス時刻</source>
        <translation>Last access time</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>最終書き込み時刻</source>
        <translation>Last write time</translation>
    </message>
    <message>
        <source>パス</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>ファイルパス</source>
        <translation>File path</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>ファイルの内容</source>
        <translation>File content</translation>
    </message>
    <message>
        <source>似た画像</source>
        <translation>Similar pictures</translation>
    </message>
    <message>
        <source>%1 件</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>&#x3000;検索結果: %1 件</source>
        <translation>   Found: %1</translation>
    </message>
    <message>
        <source>&#x3000;選択: %1 件</source>
        <translation>   Selected: %1</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>ドライブ: %1</source>
        <translation>Drives: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>このレコード: %1&#x3000;%2</source>
        <translation>This record: %1   %2</translation>
    </message>
    <message>
        <source>内容の記録時にサムネイルを保存</source>
        <translation>Save Thumbnails When Recording Content</translation>
    </message>
    <message>
        <source>内容を記録した画像のサムネイルをデスクトップのサムネイル キャッシュに保存し、ドライブを外しても表示できるようにする</source>
        <translation>Save thumbnails of the pictures whose content is recorded in the desktop&apos;s thumbnail cache, so that they can be shown with the drive unplugged</translation>
    </message>
</context>
<context>
    <name>COtherCatalogsDialog</name>
    <message>
        <source>照合する他のカタログ</source>
        <translation>Other Catalogs to Check</translation>
    </message>
    <message>
        <source>チェックでは、開いているカタログのほかに、次のカタログとも新しいファイルを照合します（読むだけで、書き換えません）。バックアップ用ドライブごとのカタログなどを指定します。</source>
        <translation>A check matches new files against these catalogs too, besides the open one (they are only read, never written). Name a catalog per backup drive, for example.</translation>
    </message>
    <message>
        <source>追加(&amp;A)...</source>
        <translation>&amp;Add...</translation>
    </message>
    <message>
        <source>削除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>カタログを追加</source>
        <translation>Add a catalog</translation>
    </message>
    <message>
        <source>選択したカタログを一覧から削除</source>
        <translation>Remove the selected catalog from the list</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>照合するカタログを追加</source>
        <translation>Add a Catalog to Check</translation>
    </message>
</context>
<context>
    <name>CQtFileChooser</name>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>CSearchDataDialog</name>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>以下</source>
        <translation>At most</translation>
    </message>
    <message>
        <source>同じ</source>
        <translation>Equal</translation>
    </message>
    <message>
        <source>以上</source>
        <translation>At least</translation>
    </message>
    <message>
        <source>指定なし</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>ファイル名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>ファイルサイズ：</source>
        <translation>File size:</translation>
    </message>
    <message>
        <source>拡張子：</source>
        <translation>Extension:</translation>
    </message>
</context>
<context>
    <name>CVelmoraView</name>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>内容を記録</source>
        <translation>Record Content</translation>
    </message>
    <message>
        <source>ファイルを開く</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>チェックボックスをチェックする</source>
        <translation>Tick the Check Boxes</translation>
    </message>
    <message>
        <source>チェックボックスのチェックをはずす</source>
        <translation>Clear the Check Boxes</translation>
    </message>
    <message>
        <source>すべて選択</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>右クリックメニュー</source>
        <translation>Context menu</translation>
    </message>
</context>
<context>
    <name>CWaitDialog</name>
    <message>
        <source>ファイルを読み込み中です...</source>
        <translation>Reading files...</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>中止するにはキャンセルボタンを
押してください。</source>
        <translation>Press Cancel
to stop.</translation>
    </message>
</context>
<context>
    <name>ListColumns</name>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>サイズ（バイト）</source>
        <translation>Size (bytes)</translation>
    </message>
    <message>
        <source>拡張子</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Attributes</translation>
    </message>
    <message>
        <source>作成時刻</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>最終アクセス時刻</source>
        <translation>Last accessed</translation>
    </message>
    <message>
        <source>最終書き込み時刻</source>
        <translation>Last written</translation>
    </message>
    <message>
        <source>ファイルパス</source>
        <translation>File path</translation>
    </message>
    <message>
        <source>チェック</source>
        <translation>Check</translation>
    </message>
</context>
<context>
    <name>Msg</name>
    <message>
        <source>エラーが発生しました。</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <source>%1 が見つかりませんでした。</source>
        <translation>%1 was not found.</translation>
    </message>
    <message>
        <source>%1 へのアクセスは拒否されました。</source>
        <translation>Access to %1 was denied.</translation>
    </message>
    <message>
        <source>%1 へのアクセス中に共有違反が発生しました。</source>
        <translation>A sharing violation occurred while accessing %1.</translation>
    </message>
    <message>
        <source>予期しないファイル形式です。</source>
        <translation>Unexpected file format.</translation>
    </message>
    <message>
        <source>ドキュメントを開くことに失敗しました。</source>
        <translation>Failed to open the document.</translation>
    </message>
    <message>
        <source>ドキュメントの保存に失敗しました。</source>
        <translation>Failed to save the document.</translation>
    </message>
    <message>
        <source>%1 への変更を保存しますか?</source>
        <translation>Save changes to %1?</translation>
    </message>
    <message>
        <source>メモリ不足エラーです。</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>無題</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>削除するアイテムを選択してください。</source>
        <translation>Select the items to delete.</translation>
    </message>
    <message>
        <source>%1
&#x3000;をごみ箱へ移動しますがよろしいですか？</source>
        <translation>Move
%1
to the trash?</translation>
    </message>
    <message>
        <source>%1
&#x3000;を完全削除しますがよろしいですか？</source>
        <translation>Delete
%1
for good?</translation>
    </message>
    <message>
        <source>最低でも一つチェックしてください。</source>
        <translation>Tick at least one.</translation>
    </message>
    <message>
        <source>アイテムを選択してください。</source>
        <translation>Select an item.</translation>
    </message>
    <message>
        <source>アイテムを一つだけ選択してください。</source>
        <translation>Select only one item.</translation>
    </message>
    <message>
        <source>ファイルを選択してください。</source>
        <translation>Select a file.</translation>
    </message>
    <message>
        <source>ファイルが存在しませんでした。</source>
        <translation>The file does not exist.</translation>
    </message>
    <message>
        <source>ファイル：%1&#x3000;は存在しませんでした。
リストから削除しますか？</source>
        <translation>File %1 does not exist.
Remove it from the list?</translation>
    </message>
    <message>
        <source>整数を入力してください。</source>
        <translation>Enter a whole number.</translation>
    </message>
    <message>
        <source>ファイルを読み込み中です。読み込みが終わってから、もう一度お試しください。</source>
        <translation>Files are being read. Try again when the reading has finished.</translation>
    </message>
    <message>
        <source>%1 は他のプログラムが書き込み中です。しばらくしてから、もう一度お試しください。</source>
        <translation>Another program is writing %1. Try again in a while.</translation>
    </message>
    <message>
        <source>%1 は、開いた後に他のプログラムによって変更されています。
上書きすると、その変更は失われます。

上書きしますか?
（「いいえ」で別の名前で保存します）</source>
        <translation>%1 has been changed by another program since it was opened.
Overwriting it loses that change.

Overwrite it?
(&quot;No&quot; saves under another name)</translation>
    </message>
    <message>
        <source>未接続</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>接続中</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>不明</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>次のドライブが接続されていないため、そのファイルのレコードは更新せず、そのまま残しました。
%1</source>
        <translation>These drives are not connected, so the records of their files were left as they were, not updated.
%1</translation>
    </message>
    <message>
        <source>次のカタログは読めなかったため、照合に使いませんでした。
%1</source>
        <translation>These catalogs could not be read and were not checked against.
%1</translation>
    </message>
    <message>
        <source>%1（%2 件）</source>
        <translation>%1 (%2 records)</translation>
    </message>
</context>
</TS>
